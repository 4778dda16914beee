/*
 * Fills a StrideWalker so that a consumer can visit one channel with two counted loops, adding
 * innerStep after each sample and outerSkip after each line. Set gives image order and honours
 * bottom-up storage. SetOriented gives any of the eight orientations.
 */
#include "pixels/StrideWalker.h"

namespace ov {

void StrideWalker::Set(std::int32_t columns, std::int32_t rows, std::int32_t pixelStep,
                       std::int32_t rowStride, std::int32_t bottomUp) {
  const std::ptrdiff_t c = pixelStep, d = rowStride;
  innerCount = columns;
  outerCount = rows;
  innerStep = c;
  // Bottom-up starts at the last stored row; e.g. rows = 4, stride 100 starts at byte 300.
  start = bottomUp ? d * (rows - std::ptrdiff_t{1}) : 0;
  // After a line's columns steps the pointer is c * columns past its start, so the skip removes
  // that and adds one line in either direction.
  outerSkip = (bottomUp ? -d : d) - c * columns;
}

void StrideWalker::SetOriented(std::int32_t columns, std::int32_t rows, std::int32_t pixelStep,
                               std::int32_t rowStride, std::int32_t bottomUp, std::int32_t o) {
  // A bottom-up buffer holds the image's top at its high-address end: flip the vertical sense.
  if (bottomUp) {
    // Swaps top for bottom: 0 and 2, 1 and 3, 4 and 5, 6 and 7.
    static const std::int32_t kFlipped[8] = {2, 3, 0, 1, 5, 4, 7, 6};
    if (o >= 0 && o < 8) o = kFlipped[o];
  }
  const std::ptrdiff_t c = pixelStep, d = rowStride, W = columns, H = rows;
  switch (o) {
    case RowsFromTopLeft:
      outerCount = rows, innerCount = columns, start = 0, innerStep = c, outerSkip = d - c * W;
      break;
    case RowsFromTopRight:
      // Reversed steps leave the pointer c * W before the line start, so the skip adds that back
      // plus one row.
      outerCount = rows, innerCount = columns, start = (W - 1) * c, innerStep = -c, outerSkip = d + c * W;
      break;
    case RowsFromBottomLeft:
      outerCount = rows, innerCount = columns, start = (H - 1) * d, innerStep = c, outerSkip = -d - c * W;
      break;
    case RowsFromBottomRight:
      outerCount = rows, innerCount = columns, start = (H - 1) * d + (W - 1) * c, innerStep = -c,
      outerSkip = c * W - d;
      break;
    case ColumnsFromTopLeft:
      // Column-major: inner steps go down the rows and the skip returns to row 0 of the next
      // column.
      outerCount = columns, innerCount = rows, start = 0, innerStep = d, outerSkip = c - d * H;
      break;
    case ColumnsFromBottomLeft:
      outerCount = columns, innerCount = rows, start = (H - 1) * d, innerStep = -d, outerSkip = c + d * H;
      break;
    case ColumnsFromTopRight:
      outerCount = columns, innerCount = rows, start = (W - 1) * c, innerStep = d, outerSkip = -c - d * H;
      break;
    case ColumnsFromBottomRight:
      outerCount = columns, innerCount = rows, start = (H - 1) * d + (W - 1) * c, innerStep = -d,
      outerSkip = d * H - c;
      break;
    default:
      break;
  }
}

}  // namespace ov
