// One whole frame of an image sequence, held in planar stores of the codec's internal
// pixel formats: the decoder composes a frame in it from the images that show through,
// the encoder keeps the previous image in it to find the next changed rectangle. Colour
// and extra channels live in two stores of their own, each with a region over all of it.
#pragma once

#include <cstdint>

#include "pixels/Allocator.h"
#include "pixels/PixelRegion.h"
#include "pixels/PixelStore.h"
#include "pixels/Rect.h"

namespace ov {

class FrameStore : public LibraryAllocated {
 public:
  FrameStore() = default;
  ~FrameStore() { FreeStores(); }
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // The channels and depths of a PixelFormat (any other code: one 8-bit colour channel),
  // with extraCount extra channels beside them.
  void SetFormat(std::int32_t pixelFormat, std::uint16_t extraCount);
  // The frame's rectangle in frame coordinates; releases the pixels.
  void SetRect(const Rect& frame);
  // A store for each group that has channels, and its region over the whole frame: 0; 25
  // without a format; 26 without a rectangle or with an empty one; 1 when memory runs out
  // (also for a frame whose pixel count a store cannot address). Samples start at 0.
  int Allocate();
  // The bytes Allocate takes for the format and rectangle set, in 64 bits.
  std::uint64_t Bytes() const;
  // The group's region moved to r (frame coordinates), not clipped: the caller keeps r
  // inside the frame. A group without channels gives its empty region unchanged.
  PixelRegion ColourRegionAt(const Rect& r) const { return RegionAt(colourRegion, r); }
  PixelRegion ExtraRegionAt(const Rect& r) const { return RegionAt(extraRegion, r); }
  void FreeStores();
  // Free stores and forget format and rectangle.
  void Reset();

  // The frame rectangle in frame coordinates.
  Rect FrameRect() const {
    Rect r = localRect;
    return r.Offset(origin);
  }
  bool IsAllocated() const { return allocated != 0; }

  std::int32_t format = 0;
  std::uint16_t extraCount = 0;
  Point origin;              // the frame rectangle's top-left
  Rect localRect;            // (0, 0, frame height, frame width)
  std::uint16_t colourChannels = 0;
  std::int16_t colourDepth = 8;  // bits; negative for signed samples
  std::int16_t extraDepth = 8;
  PixelStore* colourStore = nullptr;  // owned
  PixelStore* extraStore = nullptr;   // owned
  PixelRegion colourRegion;           // empty when the group has no channels
  PixelRegion extraRegion;
  std::int32_t rectSet = 0;
  std::int32_t formatSet = 0;

 private:
  PixelRegion RegionAt(const PixelRegion& whole, const Rect& r) const;
  std::int32_t allocated = 0;
};

}  // namespace ov
