// The separable multi-level wavelet driver: runs a LineTransform over the columns, then
// the rows, of every channel of a region, level after level on the top-left quarter; and
// the level-count rule that decides how deep a tile is decomposed.
#pragma once

#include <cstdint>

#include "codec/format/LineTransform.h"
#include "pixels/PixelRegion.h"

namespace ov {

// 0 for n <= 0; else clamp(min(trailing zero bits of n, bit length of n - 3), 0, 6).
std::uint16_t LevelCount(std::int32_t n);

class WaveletTransform2D {
 public:
  explicit WaveletTransform2D(LineTransform* line = nullptr) : line_(line) {}
  virtual ~WaveletTransform2D() = default;

  // The line transform it drives; not owned.
  void SetLineTransform(LineTransform* line) { line_ = line; }
  LineTransform* GetLineTransform() const { return line_; }

  // Work buffers for the longest side: the line transform's status (1 no memory).
  std::int32_t Allocate(std::uint32_t width, std::uint32_t height);

  // In place, every channel of the region (int16 samples; other sample sizes are left
  // alone). Columns go before rows at every level, rows before columns on the way back:
  // the integer rounding makes the order part of the format.
  void Forward(std::uint16_t levels, const PixelRegion& region);
  void Inverse(std::uint16_t levels, const PixelRegion& region);
  // The level count of the region's own size: min(LevelCount(height), LevelCount(width)).
  void ForwardAuto(const PixelRegion& region);
  void InverseAuto(const PixelRegion& region);

  static std::uint16_t AutoLevels(const PixelRegion& region);

 private:
  LineTransform* line_;
};

}  // namespace ov
