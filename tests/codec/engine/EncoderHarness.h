// Test fixture of the encoder: an encoder handle that closes itself, pixel buffers laid
// out as a caller of the interface would lay out a test image in any layout, row order
// and organisation (written from the layout rules, not from the codec's parser), a whole
// encode through the interface,.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/EncoderInterface.h"
#include "tests/support/VxlReadBack.h"
#include "tests/support/VxlTestFile.h"

namespace ov::testing {

template <class Block>
Block NewEncoderBlock() {
  Block block{};
  block.size = static_cast<std::int32_t>(sizeof(Block));
  return block;
}

struct Encoder {
  Encoder() { EXPECT_EQ(VXLGOpenEncoder(&handle), kCodecOk); }
  explicit Encoder(std::int32_t opened) : handle(opened) {}
  ~Encoder() {
    if (handle != 0) VXLGCloseEncoder(handle);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Declares a file of count images with these colour tables (layout 0 data kept here).
  std::int32_t Declare(std::uint32_t count, const std::vector<TestPalette>& palettes = {}, bool sequence = false,
                       std::uint32_t sequenceValue = 0);
  std::int32_t Options(std::int32_t lossy, std::int32_t strip);
  // After a successful finish, every byte of the file in one read.
  std::int32_t Finish(VxlBytes* bytes);

  std::int32_t handle = 0;
  std::vector<std::vector<std::uint8_t>> colourData;
  std::vector<VXLGPaletteSpec> specs;
};

// One of the 19 pixel layouts as the interface defines it.
struct LayoutRow {
  std::uint8_t model;               // the colour model it is stored as
  std::uint16_t colour;             // colour channels of a pixel
  std::uint16_t samples;            // samples per pixel of the colour data
  std::uint16_t positions[4];       // of the colour channels
  std::int16_t alphaAt;             // -1 without alpha
  std::uint16_t colourBytes;        // of a stored colour sample
  std::uint16_t extraBytes;         // of an extra-channel sample in buffers of its own
  bool rgb555;
};
const LayoutRow& Layout(std::uint32_t layout);

// Pixel buffers as the caller passes them to VXLGEncodeStep.
struct CallerBuffers {
  std::vector<std::vector<std::uint8_t>> storage;
  std::vector<const void*> pointers;
  std::vector<std::int32_t> strides;
};

// The part (in image coordinates) of the image in the pixel format's layout, row order
// and organisation. Pad samples hold a pattern and a planar pad position gets no buffer,
// so that neither may be read.
CallerBuffers LayOut(const TestImage& image, const Rect& part, std::uint32_t pixelFormat);

// The samples a lossless file of the image keeps in the layout: 5-5-5 layouts keep five
// bits of each colour, widened back to eight.
TestImage StoredSamples(const TestImage& image, std::uint32_t pixelFormat);

struct EncodeRequest {
  std::uint32_t pixelFormat = 0x2100;
  std::int32_t lossy = 0;
  std::int32_t strip = 0;
  std::int32_t stepMode = 2;
  std::vector<TestPalette> palettes;
  std::int32_t x = 0, y = 0;  // the image's origin
};

// Encodes one image through the interface (strip mode: tile by tile as the encoder asks);
// every call must succeed. The file's bytes.
VxlBytes EncodeImage(const TestImage& image, const EncodeRequest& request);

// The largest difference of any sample, over all channels (a failure when the shapes differ).
std::int32_t LargestDifference(const DecodedImage& decoded, const TestImage& source);

}  // namespace ov::testing
