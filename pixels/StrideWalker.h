// The two-loop walk of one channel over raw memory, and the eight walk orders that the
// oriented copiers and the changed-rectangle finders use. Byte offsets are pointer-wide
// so buffers beyond 2 GiB work in 64-bit builds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov {

// Where a walk starts and which axis is major, in image terms (row 0 is the displayed top).
enum Orientation : std::int32_t {
  RowsFromTopLeft = 0,
  RowsFromTopRight = 1,
  RowsFromBottomLeft = 2,
  RowsFromBottomRight = 3,
  ColumnsFromTopLeft = 4,
  ColumnsFromBottomLeft = 5,
  ColumnsFromTopRight = 6,
  ColumnsFromBottomRight = 7,
};

struct StrideWalker {
  std::ptrdiff_t start = 0;       // bytes from the channel origin to the first visited sample
  std::int32_t outerCount = 0;    // lines
  std::int32_t innerCount = 0;    // samples per line
  std::ptrdiff_t innerStep = 0;   // bytes between samples of a line
  std::ptrdiff_t outerSkip = 0;   // bytes added after a line's last step to reach the next line

  // Image order: rows from the top, each left to right.
  void Set(std::int32_t columns, std::int32_t rows, std::int32_t pixelStep, std::int32_t rowStride,
           std::int32_t bottomUp);
  // The walk of orientation o; leaves the walker unchanged when o is outside 0..7.
  void SetOriented(std::int32_t columns, std::int32_t rows, std::int32_t pixelStep,
                   std::int32_t rowStride, std::int32_t bottomUp, std::int32_t o);

  // Bytes from the first sample of one line to the first sample of the next.
  std::ptrdiff_t LineStride() const { return innerCount * innerStep + outerSkip; }
  std::int64_t SampleCount() const {
    return outerCount <= 0 || innerCount <= 0 ? 0 : std::int64_t{outerCount} * innerCount;
  }
};

}  // namespace ov
