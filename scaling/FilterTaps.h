// Where the taps of one target position fall, shared by the floating-point and the
// fixed-point filter resamplers: target sample j of a line sits at j x ratio input
// samples, accumulated by adding the ratio once per target sample, so the first target
// sample lies on the first input sample.
#pragma once

#include <cmath>
#include <cstdint>

namespace ov {

template <class R>
struct FilterTaps {
  std::int32_t r = 0;   // input sample at or before the position
  R frac = 0;           // distance from it, in [0, 1)
  std::int32_t lo = 0;  // first and last tap relative to r; taps outside the input are dropped
  std::int32_t hi = 0;
};

// The taps around input sample r at distance frac within `support` input samples on each
// side, clipped to the input samples 0 to last and to the `reach` taps each side that the
// weight table holds.
template <class R>
inline FilterTaps<R> TapsAt(std::int64_t r, R frac, R support, std::int32_t last, std::int32_t reach) {
  std::int64_t lo = -static_cast<std::int64_t>(std::floor(support - frac));
  std::int64_t hi = static_cast<std::int64_t>(std::floor(frac + support));
  if (r + lo < 0) lo = -r;
  if (r + hi > last) hi = last - r;
  // frac + support can round up to the next integer; the table ends at reach.
  if (lo < -reach) lo = -reach;
  if (hi > reach) hi = reach;
  FilterTaps<R> t;
  t.r = static_cast<std::int32_t>(r);
  t.frac = frac;
  t.lo = static_cast<std::int32_t>(lo);
  t.hi = static_cast<std::int32_t>(hi);
  return t;
}

// The taps of an accumulated position. When enlarging in single precision the position
// can drift past the last input sample; there it takes the last sample itself rather
// than a lone set of taps whose weights are all zero (which would write a black column).
template <class R>
inline FilterTaps<R> LocateTaps(R position, R support, std::int32_t last, std::int32_t reach) {
  const R whole = std::floor(position);
  std::int64_t r = static_cast<std::int64_t>(whole);
  R frac = position - whole;
  if (r > last) {
    r = last;
    frac = 0;
  }
  return TapsAt(r, frac, support, last, reach);
}

// Where the weights of one output position apply, in a plan of all positions of a line:
// count taps on the inputs first, first + 1, ..., weighted by the position's weight row
// from index first - window. When windowCount is not 0 the row holds windowCount weights
// (a multiple of 4, zero where there is no tap) for the inputs window, window + 1, ...,
// all inside the line, for the packed passes; otherwise window equals first.
struct TapSpan {
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::int32_t window = 0;
  std::int32_t windowCount = 0;
};

// The half-width of a weight table that holds every position's taps at both ratios:
// the larger ceil(support), or -1 when that table would not fit 32-bit tap indices.
template <class R>
inline std::int32_t WeightReach(R supportX, R supportY) {
  const double e = std::ceil(static_cast<double>(supportX > supportY ? supportX : supportY));
  if (!(e >= 0) || e > (INT32_MAX - 16) / 2) return -1;
  return static_cast<std::int32_t>(e);
}

}  // namespace ov
