/*
 * Keeps int64 sums for one target row of a column part. Row reserves them on first use and clears
 * them. It then adds each covered source row with its row weight, and Emit divides by the source
 * area. The constructor fixes which source columns each handed-over row must hold, so Add indexes
 * samples from firstColumn_.
 */
#include "scaling/AreaAverageRows.h"

#include "pixels/Allocator.h"
#include "scaling/AreaCoverage.h"

namespace ov {

AreaAverageRows::AreaAverageRows(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t fullWidth,
                                 std::int32_t fullHeight, std::int32_t left, std::int32_t width, std::int32_t channels)
    : sourceWidth_(static_cast<std::uint64_t>(sourceWidth)),
      sourceHeight_(static_cast<std::uint64_t>(sourceHeight)),
      fullWidth_(static_cast<std::uint64_t>(fullWidth)),
      fullHeight_(static_cast<std::uint64_t>(fullHeight)),
      left_(left),
      width_(width),
      channels_(channels) {
  // For example, source width 3 reduced to 2 with left 1 and width 1 gives source columns 1 to 2:
  // FirstColumn 1, ColumnCount 2.
  const AreaCoverage first(static_cast<std::uint64_t>(left), sourceWidth_, fullWidth_);
  const AreaCoverage last(static_cast<std::uint64_t>(left + width - 1), sourceWidth_, fullWidth_);
  firstColumn_ = static_cast<std::int32_t>(first.first);
  columnCount_ = static_cast<std::int32_t>(last.last - first.first + 1);
}

AreaAverageRows::~AreaAverageRows() { Release(sums_); }

std::int32_t AreaAverageRows::FirstRow(std::int32_t j) const {
  return static_cast<std::int32_t>(AreaCoverage(static_cast<std::uint64_t>(j), sourceHeight_, fullHeight_).first);
}

std::int32_t AreaAverageRows::RowCount(std::int32_t j) const {
  const AreaCoverage ys(static_cast<std::uint64_t>(j), sourceHeight_, fullHeight_);
  return static_cast<std::int32_t>(ys.last - ys.first + 1);
}

std::uint64_t AreaAverageRows::WorkingBytes(std::int32_t width, std::int32_t channels) {
  // width x channels x 8 bytes in 64 bits; for example, 1,000 x 3 needs 24,000.
  return std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(channels) * sizeof(std::int64_t);
}

int AreaAverageRows::Reserve() {
  // When allocation fails sums_ stays null, so Row returns 1 and the next Row call tries again.
  sums_ = AllocateArray<std::int64_t>(static_cast<std::size_t>(WorkingBytes(width_, channels_) / sizeof(std::int64_t)));
  return sums_ ? 0 : 1;
}

void AreaAverageRows::Clear() {
  // The same sums serve every target row, so each row starts from zero.
  for (std::int64_t i = 0, n = std::int64_t{width_} * channels_; i < n; ++i) sums_[i] = 0;
}

std::uint64_t AreaAverageRows::RowWeight(std::int32_t j, std::int32_t y) const {
  return AreaCoverage(static_cast<std::uint64_t>(j), sourceHeight_, fullHeight_).WeightOf(static_cast<std::uint64_t>(y));
}

void AreaAverageRows::Add(std::uint64_t rowWeight, const std::uint8_t* samples) {
  std::int64_t* sum = sums_;
  for (std::int32_t k = 0; k < width_; ++k, sum += channels_) {
    const AreaCoverage xs(static_cast<std::uint64_t>(left_ + k), sourceWidth_, fullWidth_);
    for (std::int32_t c = 0; c < channels_; ++c) {
      // The handed-over row starts at firstColumn_, so a box starting at xs.first lies (xs.first -
      // firstColumn_) pixels in.
      const std::uint8_t* p = samples + (static_cast<std::ptrdiff_t>(xs.first) - firstColumn_) * channels_ + c;
      std::uint64_t across = 0;
      // Column weights are at most fullWidth each; the sum is 64-bit and unsigned, and each whole
      // row is scaled by rowWeight before it is added.
      for (std::uint64_t x = xs.first; x <= xs.last; ++x, p += channels_) across += xs.WeightOf(x) * *p;
      sum[c] += static_cast<std::int64_t>(rowWeight * across);
    }
  }
}

void AreaAverageRows::Emit(std::uint8_t* out) const {
  // Integer division truncates, as the whole resampler's does.
  const std::int64_t area = static_cast<std::int64_t>(sourceWidth_ * sourceHeight_);
  for (std::int64_t i = 0, n = std::int64_t{width_} * channels_; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(sums_[i] / area);
}

}  // namespace ov
