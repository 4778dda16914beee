// Context that crosses rect borders while a decode renders rect by rect, band after band:
// a column strip as tall as a rect (carried to the next rect to the right) and a row
// strip as wide as the whole output (carried to the next band below), both planar.
#pragma once

#include <cstdint>

#include "pixels/PixelStore.h"
#include "pixels/Rect.h"

namespace ov {

class WorkBufferPair : public LibraryAllocated {
 public:
  WorkBufferPair() = default;
  virtual ~WorkBufferPair();
  WorkBufferPair(const WorkBufferPair&) = delete;
  WorkBufferPair& operator=(const WorkBufferPair&) = delete;

  // The strips take the depth at the next Allocate.
  virtual void SetDepth(std::int16_t bits) { depthBits = bits; }
  // Replaces the strips with new ones of the current sizes (samples not cleared): 0, or 1
  // when a store or its samples cannot be allocated (no strip is left behind).
  virtual int Allocate();
  virtual void Free();
  // The next rect counts as the first.
  virtual int ResetRect();

  std::uint16_t channelCount = 0;
  std::int16_t depthBits = 0;
  std::int32_t fullWidth = 0;   // width of the whole output and of the row strip
  std::int32_t fullHeight = 0;  // kept for the owner
  std::int32_t rectWidth = 0;   // the largest rect
  std::int32_t rectHeight = 0;
  std::int32_t columnStripWidth = 0;
  std::int32_t rowStripHeight = 0;
  PixelStore* columnStrip = nullptr;  // columnStripWidth x rectHeight
  PixelStore* rowStrip = nullptr;     // fullWidth x rowStripHeight
  Rect currentRect;                   // the rect most recently begun

 protected:
  void DeleteStrips();
};

}  // namespace ov
