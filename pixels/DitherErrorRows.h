// The error state of an error-diffusion converter across the rects of a decode: an error
// row as wide as the output (carried from band to band), an error column as tall as a
// rect (carried to the rect on the right) and a scratch row, in fixed-point samples with
// five fraction bits. Before each rect it clears what starts afresh and hands the
// converter its three regions.
#pragma once

#include "pixels/PixelConverter.h"
#include "pixels/WorkBufferPair.h"

namespace ov {

class DitherErrorRows final : public WorkBufferPair {
 public:
  // BeginRect's answer for a rect that the buffers cannot hold.
  static constexpr int kRectDoesNotFit = 26;

  DitherErrorRows();
  ~DitherErrorRows() override;

  // The source depth widened by five fraction bits, sign kept; more than 16 bits become
  // 32 (8 gives 13, -9 gives -14, 12 and 16 give 32).
  void SetDepth(std::int16_t bits) override;
  int Allocate() override;
  void Free() override;
  // Clears the buffers for a first rect (all three) or a new band (the error column),
  // then hands the converter the rect's error row, error column and working row. A rect
  // larger than rectWidth x rectHeight, outside 0..fullWidth, or before Allocate answers
  // kRectDoesNotFit and changes nothing; otherwise the converter's status.
  int BeginRect(const Rect& rect);

  PixelConverter* converter = nullptr;  // not owned
  PixelStore* workRow = nullptr;        // (rectWidth + 2) x rowStripHeight

 private:
  void DeleteWorkRow();
};

}  // namespace ov
