// The records that cross between the codec engine and the container: what a file holds,
// what an image is, and where a tile lies.
#pragma once

#include <cstdint>

#include "codec/format/ImageFormat.h"
#include "pixels/Rect.h"

namespace ov {

struct FileInfoRecord {
  Rect rect;                      // the canvas that holds every image
  std::uint32_t imageCount = 0;
  std::uint32_t version = 0;      // kept whole: a version is compared, never truncated
  std::uint32_t sequenceFlag = 0;
  std::uint32_t sequenceValue = 0;
};

struct ImageInfoRecord {
  Rect rect;
  std::uint32_t tileCount = 0;
  ImageFormat format;
  std::int32_t paletteIndex = 0;  // -1 none
  std::uint32_t perImageValue = 0;
  float fraction = 0;             // reading only: bytes present over the image's data size

  // Empty: rect 0, no tiles, format cleared, palette index 0, value 0, fraction 0.
  void Clear();
  // Takes every field; the format shares other's extra data (OwnData makes it independent).
  void Assign(const ImageInfoRecord& other);
};

struct TileRecord {
  Rect rect;                      // in image coordinates
  std::uint32_t paddedWidth = 0;  // multiples of 8
  std::uint32_t paddedHeight = 0;
  std::uint16_t planeCount = 0;
  std::uint16_t method = 0;       // CodingMethod
};

}  // namespace ov
