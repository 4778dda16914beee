// Test fixture: VXL files of real pixels, written through the container writer and the
// plane codecs the way the encoder lays them out, for the tests of the decoder and the
// encoder and for the seeds of their fuzz targets. Any colour model with extra channels,
// lossless or visually lossless, several tiles, several images or a sequence, colour
// tables, keyed records and a progress table.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/format/VxlLayout.h"
#include "pixels/Rect.h"

namespace ov::testing {

using VxlBytes = std::vector<std::uint8_t>;

// A keyed record (chunk) of the file or of an image.
struct TestChunk {
  std::uint32_t key = 0;  // four characters, first in the high byte: 'ICCP' is 0x49434350
  VxlBytes bytes;
};

struct TestPalette {
  std::vector<std::uint32_t> colours;  // R | G << 8 | B << 16, 1 to 256 of them
  std::int16_t transparent = -1;
};

// One image, its samples as a caller holds them.
struct TestImage {
  std::uint8_t model = ModelGray8;  // a ColorModel
  Rect rect;                        // its place on the canvas; its size is the image's
  // Per channel, row after row: the colour channels in model order (gray, palette index,
  // R G B, C M Y K or L a b), then the extra channels. Samples are 0..255, and 0..4095
  // in every channel of a 12-bit gray image.
  std::vector<std::vector<std::uint16_t>> channels;
  std::vector<VxlBytes> extraData;  // per extra channel: auxiliary bytes kept in its format record
  std::int32_t paletteIndex = -1;
  std::uint32_t perImageValue = 0;  // the file keeps it for the images of a sequence only
  std::vector<TestChunk> chunks;
  std::uint16_t claimedMethod = 0;  // 0: the tiles name the method they are coded by
  std::uint32_t tilesLeftOut = 0;   // the last tiles of the image left out, as in a damaged file

  std::int32_t Width() const { return rect.Width(); }
  std::int32_t Height() const { return rect.Height(); }
  std::uint16_t ColourChannels() const;  // R G B count 3; an index counts 1
  std::uint16_t ExtraCount() const { return static_cast<std::uint16_t>(channels.size() - ColourChannels()); }
  std::uint16_t Sample(std::uint32_t channel, std::int32_t x, std::int32_t y) const {
    return channels[channel][static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) + x];
  }
};

struct TestFile {
  std::vector<TestImage> images;
  std::vector<TestPalette> palettes;
  std::vector<TestChunk> chunks;  // of the file
  bool sequence = false;          // later images are the changed rectangles of frames
  std::uint32_t sequenceValue = 0;
  bool truncated = false;         // visually lossless: the bit planes below the stop plane left out
  bool progressTable = false;
  std::int32_t tileSide = 256;    // the encoder's; smaller gives several tiles on small images
};

struct WrittenFile {
  VxlBytes bytes;
  std::uint32_t layer0Length = 0;  // through every header and the first pass of every plane
  std::uint32_t layerCount = 0;    // of the file's first node with several children
  std::vector<float> layerFractions;  // bytes through layer n over all its bytes
};

// Writes the file as the encoder would: tiles of tileSide by tileSide, padded to multiples
// of 8 (smoothed extension, zeros for palette indices); RGB through the reversible colour
// transform; continuous tone by the S+P wavelet and zerotree planes stopping at bit plane
// 3 (2 for black), palette indices by the Adam7 codec; the progress table from the layer
// fractions. 0, or the first failing internal status.
int WriteTestFile(const TestFile& file, WrittenFile* out);

// Deterministic pixels with smooth ramps, hard edges and noise in every channel. Indexed
// images take indices below paletteSize and colour table 0.
TestImage MakeTestImage(std::uint8_t model, std::int32_t width, std::int32_t height, std::uint16_t extras,
                        std::uint32_t seed, std::uint16_t paletteSize = 256);
TestPalette MakeTestPalette(std::uint16_t count, std::uint32_t seed);

// A one-image file of that model, with a table for an indexed one.
TestFile OneImageFile(std::uint8_t model, std::int32_t width, std::int32_t height, std::uint16_t extras = 0,
                      std::uint32_t seed = 1);

}  // namespace ov::testing
