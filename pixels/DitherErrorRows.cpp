/*
 * Adds a working row to WorkBufferPair's two strips and releases every buffer on a failed
 * Allocate. Each BeginRect points three regions at the slices that belong to the rect.
 */
#include "pixels/DitherErrorRows.h"

#include "pixels/PixelStoreFactory.h"

namespace ov {

DitherErrorRows::DitherErrorRows() {
  // The error column is one sample wide and the error row one sample tall.
  columnStripWidth = 1;
  rowStripHeight = 1;
}

DitherErrorRows::~DitherErrorRows() { DeleteWorkRow(); }

void DitherErrorRows::DeleteWorkRow() {
  delete workRow;
  workRow = nullptr;
}

void DitherErrorRows::SetDepth(std::int16_t bits) {
  // Example: 11 bits widen to 16 and stay 16; 12 bits would give 17, so they become 32.
  int widened = bits > 0 ? bits + 5 : bits - 5;
  if (widened > 16) widened = 32;
  if (widened < -16) widened = -32;
  depthBits = static_cast<std::int16_t>(widened);
}

int DitherErrorRows::Allocate() {
  // Freeing first lets Allocate be called again without leaking the old buffers.
  Free();
  const int status = WorkBufferPair::Allocate();
  if (status != 0) return status;
  // The working row has one spare sample before the rect's columns and one after.
  const std::int64_t width = std::int64_t{rectWidth} + 2;
  if (width > INT32_MAX) {
    DeleteStrips();
    return 1;
  }
  workRow = NewPixelStore(channelCount, depthBits, static_cast<std::int32_t>(width), rowStripHeight, 1);
  if (!workRow) {
    DeleteStrips();
    return 1;
  }
  const int samples = workRow->Allocate();
  if (samples != 0) {
    DeleteStrips();
    DeleteWorkRow();
  }
  return samples;
}

void DitherErrorRows::Free() {
  DeleteStrips();
  DeleteWorkRow();
}

int DitherErrorRows::BeginRect(const Rect& rect) {
  const std::int32_t w = rect.Width(), h = rect.Height();
  if (!columnStrip || !rowStrip || !workRow || w > rectWidth || h > rectHeight ||
      (w > 0 && (rect.left < 0 || rect.right > fullWidth)))
    return kRectDoesNotFit;

  // An empty current rect starts a decode. A rect with a new top starts a band and clears only the
  // column; the row strip keeps the error carried down from the band above.
  if (currentRect.IsEmpty()) {
    columnStrip->Fill(0);
    rowStrip->Fill(0);
    workRow->Fill(0);
  } else if (rect.top != currentRect.top) {
    columnStrip->Fill(0);
  }
  currentRect = rect;

  PixelRegion errorRow, errorColumn, workingRow;
  errorRow.SetOverStore(Rect(0, 0, 1, fullWidth), rowStrip);
  // The error row is cut to the rect's columns, rect.left to rect.right, of the full-width strip.
  errorRow = errorRow.SubRegion(Rect(0, rect.left, 1, rect.right));
  errorColumn.SetOverStore(Rect(0, 0, h, 1), columnStrip);
  workingRow.SetOverStore(Rect(0, 0, 1, rectWidth + 2), workRow);
  // Columns 1 to w leave a spare sample at 0 and at w + 1 for errors spilling past the rect's
  // edges.
  workingRow.rect = Rect(0, 1, 1, 1 + w);
  return converter ? converter->SetWorkBuffers(&errorRow, &errorColumn, &workingRow) : 0;
}

}  // namespace ov
