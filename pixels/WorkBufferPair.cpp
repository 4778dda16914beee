/*
 * Owns two scratch pixel stores: a column strip rectHeight tall and a row strip fullWidth wide.
 * Allocate builds and allocates both, and if any step fails it returns nonzero and keeps neither.
 */
#include "pixels/WorkBufferPair.h"

#include "pixels/PixelStoreFactory.h"

namespace ov {

WorkBufferPair::~WorkBufferPair() { DeleteStrips(); }

void WorkBufferPair::DeleteStrips() {
  delete columnStrip;
  delete rowStrip;
  // Nulling lets Free, Allocate and the destructor each call this again without a double delete.
  columnStrip = nullptr;
  rowStrip = nullptr;
}

int WorkBufferPair::Allocate() {
  // Drops any earlier strips first, so allocating again does not leak them.
  DeleteStrips();
  columnStrip = NewPixelStore(channelCount, depthBits, columnStripWidth, rectHeight, 1);
  if (!columnStrip) return 1;
  rowStrip = NewPixelStore(channelCount, depthBits, fullWidth, rowStripHeight, 1);
  if (!rowStrip) {
    DeleteStrips();
    return 1;
  }
  int status = columnStrip->Allocate();
  if (status == 0) status = rowStrip->Allocate();
  if (status != 0) DeleteStrips();
  return status;
}

void WorkBufferPair::Free() { DeleteStrips(); }

int WorkBufferPair::ResetRect() {
  currentRect.Clear();
  return 0;
}

}  // namespace ov
