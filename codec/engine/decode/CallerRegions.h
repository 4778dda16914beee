// The caller's pixel buffers of one decode step as regions: a colour region, a region of
// whole interleaved pixels (for the alpha sample), an extra-channel region, and the same
// three moved to a centred part of them. Laid out from the parsed VXLGPixelFormat, the
// caller's plane pointers and row strides; no sample is copied.
#pragma once

#include <cstdint>

#include "codec/engine/PixelFormatCode.h"
#include "pixels/InterleavedStore.h"
#include "pixels/PixelRegion.h"
#include "pixels/PlanarStore.h"

namespace ov {

class CallerRegions {
 public:
  CallerRegions() = default;
  ~CallerRegions() { FreeScratch(); }
  CallerRegions(const CallerRegions&) = delete;
  CallerRegions& operator=(const CallerRegions&) = delete;

  // Regions of width x height over the caller's buffers. 0; -18000 for a buffer the
  // layout needs that is missing; -18052 for a row stride too short for a row; -18004 when
  // the scratch plane of an alpha layout's first extra channel cannot be allocated.
  std::int32_t Layout(const ParsedPixelFormat& format, std::uint16_t extraCount, void* const* planes,
                      const std::int32_t* strides, std::int32_t width, std::int32_t height);
  // The centred twins: the regions cut to (offset, offset + size); the regions themselves
  // when the offset is 0.
  void Centre(Point offset, std::int32_t width, std::int32_t height);
  // The first extra channel goes through a scratch plane before it reaches the alpha
  // samples: copies rect (relative to the regions) of it there.
  int CopyAlpha(const Rect& rect) const;
  bool AlphaThroughScratch() const { return scratch != nullptr; }
  void FreeScratch();

  PixelRegion colour, pixels, extra;
  PixelRegion centredColour, centredPixels, centredExtra;
  std::int32_t extraBits = 8;  // of the extra samples the caller takes

 private:
  InterleavedStore interleaved;
  PlanarStore planar;
  PlanarStore extras;
  std::uint8_t* scratch = nullptr;  // owned
  std::uint16_t alphaPosition = 0;
};

}  // namespace ov
