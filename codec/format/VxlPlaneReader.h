// The reader of an 'S' plane header: the one plane of a file that holds a single image
// of a single tile with a single plane. A plane without a header is only its coded data,
// read through its tile.
#pragma once

#include "codec/format/VxlLevelReader.h"

namespace ov {

class VxlPlaneReader : public VxlLevelReader {
 public:
  int Open(ByteStream* source, std::uint32_t offset) override;
  int DataSize(std::uint32_t* out) override {
    *out = opened ? codedSize : 0;
    return kFormatOk;
  }

  std::int32_t headerExpected = 0;
  ImageFormat format;
  std::int32_t paletteIndex = -1;
  std::uint32_t width = 0, height = 0, paddedWidth = 0, paddedHeight = 0;
  std::uint16_t method = 0;
  std::uint32_t codedSize = 0;
};

// Width, height, then the padded width and height, whose pads are stored as the
// differences. A padded size is the size rounded up to a multiple of 8, at least 8 (the
// tile codecs work on such sizes); anything else is corrupt.
int ReadTileSizes(ByteStream& source, std::uint32_t* width, std::uint32_t* height, std::uint32_t* paddedWidth,
                  std::uint32_t* paddedHeight);
// A coding method kept whole: a value beyond 16 bits is corrupt, never truncated.
int ReadMethod(ByteStream& source, std::uint16_t* method);

}  // namespace ov
