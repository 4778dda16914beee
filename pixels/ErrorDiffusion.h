// The error diffusion shared by the dithering converters. Errors are fixed-point samples
// with five fraction bits: an error sample E adds E >> 5. Each pixel passes 12/32 of its
// error to its right neighbour, 9/32 to the pixel below and 5/32 to the pixel below-left;
// the rest is dropped. The working row carries the row being diffused, the error column
// carries each row's last share into the rect to the right, the error row carries the
// last row into the band below.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "pixels/ChannelWalk.h"
#include "pixels/DitherErrorRows.h"

namespace ov {

// Calls f with the constants 0 .. kCount - 1, unrolled.
template <class F, std::size_t... I>
inline void ForEachIndexOf(F&& f, std::index_sequence<I...>) {
  (f(std::integral_constant<std::size_t, I>{}), ...);
}
template <std::size_t kCount, class F>
inline void ForEachIndex(F&& f) {
  ForEachIndexOf(f, std::make_index_sequence<kCount>{});
}

// The three regions a dithering converter receives before each rect.
struct ErrorRegions {
  PixelRegion errorRow, errorColumn, workingRow;
};

// Whether the working row has the spare sample before its first column and after its
// last in every channel: the diffusion writes both.
inline bool HasSpareSamples(const PixelRegion& work, std::uint16_t channels, std::int32_t width) {
  if (work.pixelStep == 0) return false;
  for (std::uint16_t c = 0; c < channels; ++c) {
    const std::uint8_t* origin = work.ChannelOrigin(c);
    const std::uint8_t* base = work.store->ChannelData(work.channels[c]);
    if (!origin || !base) return false;
    const std::int64_t index = (origin - base) / work.pixelStep;
    if (index < 1 || index + width + 1 > work.store->PixelCount(work.channels[c])) return false;
  }
  return true;
}

// Runs the scheme over the common width and height of source and target. The scheme maps
// the kIn source samples and the kErr raw error samples to the output sample and the new
// errors: `std::int32_t scheme(const std::int32_t* in, const std::int32_t* E, std::int32_t* e)`.
// Returns the status of the copies between error row and working row; kRectDoesNotFit
// when the error regions do not cover the rect (nothing is then written).
template <class Err, std::uint16_t kErr, std::uint16_t kIn, class In, class Out, class Scheme>
int DiffuseErrors(const PixelRegion& source, const PixelRegion& target, const ErrorRegions& rows, Scheme&& scheme) {
  const std::int32_t w = source.Width() < target.Width() ? source.Width() : target.Width();
  const std::int32_t h = source.Height() < target.Height() ? source.Height() : target.Height();
  if (w <= 0 || h <= 0) return 0;
  ChannelWalk<kIn> from;
  ChannelWalk<1> to;
  if (!from.Open(PixelRegion::Resized(source, w, h, source.channelCount), sizeof(In)) ||
      !to.Open(PixelRegion::Resized(target, w, h, target.channelCount), sizeof(Out)))
    return 0;

  const PixelRegion errorRow = PixelRegion::Resized(rows.errorRow, w, 1, kErr);
  const PixelRegion work = PixelRegion::Resized(rows.workingRow, w, 1, kErr);
  ChannelWalk<kErr> row, column, working;
  if (rows.errorRow.Width() < w || rows.errorRow.Height() < 1 || rows.errorColumn.Width() < 1 ||
      rows.errorColumn.Height() < h || rows.workingRow.Width() < w || rows.workingRow.Height() < 1 ||
      !row.Open(errorRow, sizeof(Err)) ||
      !column.Open(PixelRegion::Resized(rows.errorColumn, 1, h, kErr), sizeof(Err)) ||
      !working.Open(work, sizeof(Err)) || !HasSpareSamples(work, kErr, w))
    return DitherErrorRows::kRectDoesNotFit;

  if (const int status = work.CopyFrom(errorRow)) return status;
  // The share passed right stays in a register (`carry`) and each pixel's own 9/32 waits
  // in `below` until its right neighbour adds its 5/32: the values stored are those of
  // the row-by-row rules, without a store and reload between neighbours.
  const std::ptrdiff_t step = working.step, columnLine = column.step + column.skip;
  std::ptrdiff_t s = 0, t = 0;
  for (std::int32_t y = 0; y < h; ++y) {
    std::int32_t carry[kErr], below[kErr];
    ForEachIndex<kErr>([&](auto c) { carry[c] = LoadSample<Err>(column.first[c] + y * columnLine); });
    for (std::int32_t x = 0; x < w; ++x) {
      std::int32_t in[kIn], E[kErr], e[kErr];
      ForEachIndex<kIn>([&](auto c) { in[c] = LoadSample<In>(from.first[c] + s); });
      ForEachIndex<kErr>([&](auto c) { E[c] = LoadSample<Err>(working.first[c] + x * step) + carry[c]; });
      StoreSample<Out>(to.first[0] + t, scheme(in, E, e));
      ForEachIndex<kErr>([&](auto c) {
        // Left of position 0 lies the spare sample, which takes the share and is never read.
        std::uint8_t* left = working.first[c] + (x - 1) * step;
        StoreSample<Err>(left, (x > 0 ? below[c] : LoadSample<Err>(left)) + 5 * e[c]);
        below[c] = 9 * e[c];
        carry[c] = 12 * e[c];
      });
      s += from.step;
      t += to.step;
    }
    s += from.skip;
    t += to.skip;
    ForEachIndex<kErr>([&](auto c) {
      StoreSample<Err>(working.first[c] + (w - 1) * step, below[c]);
      StoreSample<Err>(working.first[c] + w * step, carry[c]);
      StoreSample<Err>(column.first[c] + y * columnLine, carry[c]);
    });
  }
  return errorRow.CopyFrom(work);
}

}  // namespace ov
