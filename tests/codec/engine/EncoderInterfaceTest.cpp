// The encoder functions: their checks and refusals, the file they declare, chunks and
// extra-channel data, the step machine's rounds, percent and strip order, finishing and
// reading the file out.
#include <gtest/gtest.h>

#include <vector>

#include "codec/engine/EncodeContext.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "tests/codec/engine/EncoderHarness.h"

namespace ov::testing {
namespace {

// Format 0x210E is layout 14 (8-bit gray), row order 1 and organisation 2. paletteIndex -1 names
// no colour table.
VXLGEncodeImage ImageBlock(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat = 0x210E,
                           std::uint16_t extras = 0, const VXLGExtraData* data = nullptr) {
  VXLGEncodeImage p = NewEncoderBlock<VXLGEncodeImage>();
  p.width = width;
  p.height = height;
  p.pixelFormat = pixelFormat;
  p.extraCount = extras;
  p.extraData = data;
  p.paletteIndex = -1;
  return p;
}

// Steps the image to its end with buffers of the whole image; the percent of every call.
std::vector<std::int32_t> StepToEnd(const Encoder& encoder, const TestImage& image, std::uint32_t pixelFormat,
                                    std::int32_t mode) {
  // The same whole-image buffers serve every call, so the image must be asked for whole. The loop
  // ends after the call that reports 100, so that is the last entry unless a call failed.
  const CallerBuffers buffers = LayOut(image, image.rect, pixelFormat);
  VXLGEncodeStepParams step = NewEncoderBlock<VXLGEncodeStepParams>();
  step.buffers = buffers.pointers.data();
  step.strides = buffers.strides.data();
  step.stepMode = mode;
  std::vector<std::int32_t> percents;
  do {
    if (VXLGEncodeStep(encoder.handle, &step) != kCodecOk || percents.size() > 100000) {
      ADD_FAILURE() << "stepping failed";
      break;
    }
    percents.push_back(step.percent);
  } while (step.percent != 100);
  return percents;
}

std::int32_t AddAndCode(Encoder& encoder, const TestImage& image, std::uint32_t pixelFormat = 0x210E) {
  VXLGEncodeImage p = ImageBlock(image.Width(), image.Height(), pixelFormat, image.ExtraCount());
  // Every extra gets an empty entry, plus one more so the array is never null; the image's own
  // extra data is not passed.
  std::vector<VXLGExtraData> none(image.ExtraCount() + 1u);
  p.extraData = none.data();
  p.x = image.rect.left;
  p.y = image.rect.top;
  p.paletteIndex = image.paletteIndex;
  if (std::int32_t r = VXLGAddImage(encoder.handle, &p)) return r;
  // Mode 2 codes the whole image in one call. Stepping failures are reported inside StepToEnd, not
  // returned.
  StepToEnd(encoder, image, pixelFormat, 2);
  return kCodecOk;
}

struct Opened {
  // bytes is declared before stream, so the stream is built over this object's own copy, which
  // lives as long as the file facade.
  explicit Opened(const VxlBytes& b) : bytes(b), stream(bytes.data(), static_cast<std::int32_t>(bytes.size())) {
    EXPECT_EQ(file.Open(&stream), 0);
  }
  VxlBytes bytes;
  MemoryStream stream;
  VxlFileFacade file;
};

TEST(EncoderInterface, DeclaringTheFileRefusesBadColourTablesAndAFileDeclaredTwice) {
  // Enough data for 300 entries of 4 bytes after the 4-byte lead, so no accepted count reads past
  // it.
  std::vector<std::uint8_t> colours(4 + 4 * 300, 0);
  struct Case {
    const char* what;
    std::uint32_t count;
    std::int32_t layout;
    bool nullData;
    bool nullArray;
    std::int32_t expected;
  } cases[] = {
      {"layout 3", 4, 3, false, false, kCodecPaletteProblem},
      {"no entries", 0, 0, false, false, kCodecPaletteProblem},
      {"257 entries", 257, 0, false, false, kCodecPaletteProblem},
      {"65536 entries, 0 in 16 bits", 65536, 0, false, false, kCodecPaletteProblem},
      {"no colour data", 4, 0, true, false, kCodecNullPointer},
      {"tables without an array", 4, 0, false, true, kCodecPaletteProblem},
      {"256 entries", 256, 0, false, false, kCodecOk},
  };
  for (const Case& c : cases) {
    Encoder encoder;
    VXLGPaletteSpec specs[2] = {};
    specs[0] = VXLGPaletteSpec{4, 0, colours.data(), -1, 0, nullptr};
    // Table 0 is a valid 4-entry layout 0 table, so each case tests table 1 alone.
    specs[1] = VXLGPaletteSpec{c.count, c.layout, c.nullData ? nullptr : colours.data(), -1, 0, nullptr};
    VXLGEncodeOutput output = NewEncoderBlock<VXLGEncodeOutput>();
    output.imageCount = 1;
    output.paletteCount = 2;
    output.palettes = c.nullArray ? nullptr : specs;
    EXPECT_EQ(VXLGSetEncoderOutput(encoder.handle, &output), c.expected) << c.what;
    // A refusal leaves nothing declared: the declaration can be made again.
    output.paletteCount = 1;
    output.palettes = specs;
    // After the accepted case the file is already declared, so the repeat is out of order.
    EXPECT_EQ(VXLGSetEncoderOutput(encoder.handle, &output), c.expected == kCodecOk ? kCodecOutOfOrder : kCodecOk)
        << c.what;
  }
  Encoder encoder;
  VXLGEncodeOutput output = NewEncoderBlock<VXLGEncodeOutput>();
  // A zeroed block declares zero images.
  EXPECT_EQ(VXLGSetEncoderOutput(encoder.handle, &output), kCodecIndexRange);  // no images
}

TEST(EncoderInterface, OptionsRefuseStripsOnSequencesAndLossyFlagsOtherThanZeroAndOne) {
  Encoder encoder;
  // Two frames in a sequence: strip flags 1 and 2 are refused, while lossy 1 without strips is
  // accepted.
  ASSERT_EQ(encoder.Declare(2, {}, true), kCodecOk);
  EXPECT_EQ(encoder.Options(0, 1), kCodecStripsOnSequence);
  EXPECT_EQ(encoder.Options(0, 2), kCodecStripsOnSequence);
  EXPECT_EQ(encoder.Options(1, 0), kCodecOk);

  Encoder plain;
  ASSERT_EQ(plain.Declare(1), kCodecOk);
  // Only 0 and 1 are lossy flags.
  EXPECT_EQ(plain.Options(2, 0), kCodecLossyFlag);
  EXPECT_EQ(plain.Options(-1, 0), kCodecLossyFlag);
  // Strip flag 2 is whole-image mode: the image is asked for whole.
  ASSERT_EQ(plain.Options(0, 2), kCodecOk);
  // 300 by 270 is larger than a 256 tile, so supply and tile sizes equal to the image show that
  // whole-image mode applies.
  VXLGEncodeImage p = ImageBlock(300, 270);
  ASSERT_EQ(VXLGAddImage(plain.handle, &p), kCodecOk);
  EXPECT_EQ(p.supplyWidth, 300);
  EXPECT_EQ(p.supplyHeight, 270);
  EXPECT_EQ(p.tileWidth, 300);
  EXPECT_EQ(p.tileHeight, 270);
}

TEST(EncoderInterface, AddingAnImageChecksTheCallersDescriptionFirst) {
  const VXLGExtraData data[3] = {{0, nullptr}, {2, "ab"}, {0, nullptr}};
  const VXLGExtraData missing[1] = {{5, nullptr}};
  // Channel counts: layout 0 has 3 samples, and 3 + 22 = 25. Layout 2 has 4 samples including the
  // pad, and 4 + 21 = 25. Layout 10 counts as 3 planes, and 3 + 22 = 25. Layout 0 with 21 extras
  // makes the accepted 24. The last case keeps 0x210E in its low 16 bits.
  struct Case {
    const char* what;
    VXLGEncodeImage block;
    std::int32_t expected;
  } cases[] = {
      {"width 0", ImageBlock(0, 10), kCodecEmptyOutput},
      {"height -3", ImageBlock(10, -3), kCodecEmptyOutput},
      {"layout 19", ImageBlock(10, 10, 0x2113), kCodecBadPixelFormat},
      {"row order 3", ImageBlock(10, 10, 0x230E), kCodecBadPixelFormat},
      {"organisation 3", ImageBlock(10, 10, 0x310E), kCodecBadPixelFormat},
      {"extras without their array", ImageBlock(10, 10, 0x210E, 2, nullptr), kCodecExtraChannels},
      {"extras only, but none", ImageBlock(10, 10, 0x2111), kCodecExtraChannels},
      {"25 channels", ImageBlock(10, 10, 0x2100, 22, data), kCodecTooManyChannels},
      {"samples and extras beyond 24", ImageBlock(10, 10, 0x2102, 21, data), kCodecTooManyChannels},
      {"5-5-5 words make three planes", ImageBlock(10, 10, 0x210A, 22, data), kCodecTooManyChannels},
      {"extra data bytes missing", ImageBlock(10, 10, 0x210E, 1, missing), kCodecNullPointer},
      {"24 channels", ImageBlock(10, 10, 0x2100, 21, data), kCodecOk},
      {"bits 16 to 31 ignored", ImageBlock(10, 10, 0x5A210E, 3, data), kCodecOk},
  };
  for (Case& c : cases) {
    Encoder encoder;
    ASSERT_EQ(encoder.Declare(1), kCodecOk);
    std::vector<VXLGExtraData> many(24, VXLGExtraData{0, nullptr});
    // Cases with more than 3 extras would read past data, so they get 24 empty entries instead.
    if (c.block.extraData == data && c.block.extraCount > 3) c.block.extraData = many.data();
    EXPECT_EQ(VXLGAddImage(encoder.handle, &c.block), c.expected) << c.what;
  }
  VXLGEncodeImage p = ImageBlock(10, 10);
  p.x = -1;
  Encoder encoder;
  ASSERT_EQ(encoder.Declare(1), kCodecOk);
  EXPECT_EQ(VXLGAddImage(encoder.handle, &p), kCodecEmptyOutput);  // origins are stored unsigned
  p = ImageBlock(10, 10);
  // The right edge, 10 pixels on, passes INT32_MAX.
  p.x = INT32_MAX - 5;
  EXPECT_EQ(VXLGAddImage(encoder.handle, &p), kCodecEmptyOutput);
  // No declaration, so adding is out of order.
  Encoder undeclared;
  p = ImageBlock(10, 10);
  EXPECT_EQ(VXLGAddImage(undeclared.handle, &p), kCodecOutOfOrder);
}

TEST(EncoderInterface, ImagesBeyondTheDeclaredCountAndColourTablesOutOfRangeAreRefused) {
  Encoder encoder;
  ASSERT_EQ(encoder.Declare(2), kCodecOk);
  const TestImage image = MakeTestImage(ModelGray8, 12, 9, 0, 1);
  ASSERT_EQ(AddAndCode(encoder, image), kCodecOk);
  ASSERT_EQ(AddAndCode(encoder, image), kCodecOk);
  // Both declared images are used, so a third is out of range.
  VXLGEncodeImage third = ImageBlock(12, 9);
  EXPECT_EQ(VXLGAddImage(encoder.handle, &third), kCodecIndexRange);

  Encoder indexed;
  // One 16-entry table: index 1 is past it, -1 names none although layout 12 is indexed, and only
  // 0 is accepted.
  ASSERT_EQ(indexed.Declare(1, {MakeTestPalette(16, 1)}), kCodecOk);
  VXLGEncodeImage p = ImageBlock(12, 9, 0x210C);
  p.paletteIndex = 1;
  EXPECT_EQ(VXLGAddImage(indexed.handle, &p), kCodecPaletteProblem);
  p.paletteIndex = -1;
  EXPECT_EQ(VXLGAddImage(indexed.handle, &p), kCodecPaletteProblem);
  p.paletteIndex = 0;
  EXPECT_EQ(VXLGAddImage(indexed.handle, &p), kCodecOk);
}

TEST(EncoderInterface, LaterSequenceImagesMustMatchTheFirstButMayChangeRowOrder) {
  const TestImage first = MakeTestImage(ModelRgb, 20, 10, 1, 1);
  struct Case {
    const char* what;
    std::int32_t width;
    std::uint32_t pixelFormat;
    std::uint16_t extras;
    std::int32_t expected;
  } cases[] = {
      {"one pixel narrower", 19, 0x2100, 1, kCodecSequenceMismatch},
      {"another layout", 20, 0x2101, 1, kCodecSequenceMismatch},
      {"another extra count", 20, 0x2100, 2, kCodecSequenceMismatch},
      {"another row order", 20, 0x2200, 1, kCodecOk},
  };
  for (const Case& c : cases) {
    Encoder encoder;
    ASSERT_EQ(encoder.Declare(3, {}, true), kCodecOk);
    // The first frame fixes the sequence: 20 by 10, layout 0, one extra.
    ASSERT_EQ(AddAndCode(encoder, first, 0x2100), kCodecOk);
    const VXLGExtraData data[2] = {};
    // data covers the two extras of the largest case.
    VXLGEncodeImage p = ImageBlock(c.width, 10, c.pixelFormat, c.extras, data);
    EXPECT_EQ(VXLGAddImage(encoder.handle, &p), c.expected) << c.what;
    if (c.expected == kCodecOk) {
      // The first image's layout stays in force: out fields give the whole frame.
      EXPECT_EQ(p.supplyWidth, 20);
      EXPECT_EQ(p.tileWidth, 20);
    }
  }
}

TEST(EncoderInterface, ChunksGoToTheFileOrAnImageAfterTheFileIsDeclared) {
  Encoder encoder;
  VXLGChunkWrite chunk = NewEncoderBlock<VXLGChunkWrite>();
  // -1 addresses the file, and 0 and 1 the two declared images, so 2 and -2 are out of range.
  chunk.imageIndex = -1;
  chunk.type = 0x6F763223;  // 'ov2#'
  chunk.byteCount = 3;
  chunk.bytes = "xyz";
  EXPECT_EQ(VXLGWriteChunk(encoder.handle, &chunk), kCodecOutOfOrder);
  ASSERT_EQ(encoder.Declare(2), kCodecOk);
  EXPECT_EQ(VXLGWriteChunk(encoder.handle, &chunk), kCodecOk);
  chunk.imageIndex = 2;
  EXPECT_EQ(VXLGWriteChunk(encoder.handle, &chunk), kCodecIndexRange);
  chunk.imageIndex = -2;
  EXPECT_EQ(VXLGWriteChunk(encoder.handle, &chunk), kCodecIndexRange);
  chunk.imageIndex = 1;
  chunk.bytes = nullptr;
  EXPECT_EQ(VXLGWriteChunk(encoder.handle, &chunk), kCodecNullPointer);
  // With byteCount 0, a null pointer is accepted.
  chunk.byteCount = 0;
  chunk.type = 0x49434350;  // 'ICCP', empty
  EXPECT_EQ(VXLGWriteChunk(encoder.handle, &chunk), kCodecOk);
  const TestImage image = MakeTestImage(ModelGray8, 12, 9, 0, 1);
  ASSERT_EQ(AddAndCode(encoder, image), kCodecOk);
  ASSERT_EQ(AddAndCode(encoder, image), kCodecOk);
  VxlBytes bytes;
  ASSERT_EQ(encoder.Finish(&bytes), kCodecOk);
  chunk.imageIndex = -1;
  EXPECT_EQ(VXLGWriteChunk(encoder.handle, &chunk), kCodecOutOfOrder);  // the file is finished

  Opened opened(bytes);
  std::uint32_t count = 0, key = 0, size = 0;
  // The file and image 1 each hold one record, read back with its type key and size.
  ASSERT_EQ(opened.file.GetKeyedRecordCount(-1, &count), 0);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(opened.file.GetKeyedRecordList(-1, 0, &key, &size), 0);
  EXPECT_EQ(key, 0x6F763223u);
  EXPECT_EQ(size, 3u);
  ASSERT_EQ(opened.file.GetKeyedRecordList(1, 0, &key, &size), 0);
  EXPECT_EQ(key, 0x49434350u);
  EXPECT_EQ(size, 0u);
}

TEST(EncoderInterface, ExtraChannelDataIsKeptWithTheImageAndEmptyEntriesCopyNothing) {
  Encoder encoder;
  ASSERT_EQ(encoder.Declare(1), kCodecOk);
  // Entry 1 is empty with a null pointer. The stored sizes are 3, 0 and 2, and the written data
  // joins them to 5 bytes.
  const VXLGExtraData data[3] = {{3, "abc"}, {0, nullptr}, {2, "de"}};
  const TestImage image = MakeTestImage(ModelGray8, 16, 8, 3, 2);
  VXLGEncodeImage p = ImageBlock(16, 8, 0x210E, 3, data);
  ASSERT_EQ(VXLGAddImage(encoder.handle, &p), kCodecOk);
  StepToEnd(encoder, image, 0x210E, 2);
  VxlBytes bytes;
  ASSERT_EQ(encoder.Finish(&bytes), kCodecOk);
  Opened opened(bytes);
  ImageInfoRecord info;
  info.Clear();
  ASSERT_EQ(opened.file.GetImageInfo(0, &info), 0);
  EXPECT_EQ(info.format.extraSizes[0], 3u);
  EXPECT_EQ(info.format.extraSizes[1], 0u);
  EXPECT_EQ(info.format.extraSizes[2], 2u);
  GrowableMemoryStream all;
  ASSERT_EQ(info.format.WriteData(all), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(all.buffer), static_cast<std::size_t>(all.size)), "abcde");
  DecodedImage decoded;
  ASSERT_EQ(ReadBack(bytes, 0, &decoded), 0);
  EXPECT_EQ(LargestDifference(decoded, image), 0);
}

TEST(EncoderInterface, ImagesOfAPlainFileKeepTheirOrigins) {
  Encoder encoder;
  ASSERT_EQ(encoder.Declare(2), kCodecOk);
  TestImage first = MakeTestImage(ModelGray8, 40, 30, 0, 1);
  TestImage second = MakeTestImage(ModelGray8, 300, 20, 1, 2);
  second.rect = Rect(20, 30, 40, 330);
  ASSERT_EQ(AddAndCode(encoder, first), kCodecOk);
  // The buffers hold the image from its own top-left.
  ASSERT_EQ(AddAndCode(encoder, second), kCodecOk);
  VxlBytes bytes;
  ASSERT_EQ(encoder.Finish(&bytes), kCodecOk);
  DecodedImage decoded;
  ASSERT_EQ(ReadBack(bytes, 1, &decoded), 0);
  EXPECT_EQ(decoded.rect, second.rect);
  // 300 columns need two tiles of at most 256.
  EXPECT_EQ(decoded.tileCount, 2u);
  // The buffers started at the image's own top-left, so the samples are compared against the image
  // moved to the origin.
  TestImage atOrigin = second;
  atOrigin.rect = Rect(0, 0, 20, 300);
  decoded.rect = atOrigin.rect;
  EXPECT_EQ(LargestDifference(decoded, atOrigin), 0);
}

TEST(EncoderInterface, StepModesRunOneRoundSixRoundsOrTheWholeImage) {
  const TestImage square = MakeTestImage(ModelGray8, 256, 256, 0, 1);
  {
    // One tile without padding: 7 steps per tile + 1. Rounds: take buffers; convert (fed in
    // the same round), transform, code, write; end the tile; report the image done; end it.
    Encoder encoder;
    ASSERT_EQ(encoder.Declare(1), kCodecOk);
    VXLGEncodeImage p = ImageBlock(256, 256);
    ASSERT_EQ(VXLGAddImage(encoder.handle, &p), kCodecOk);
    // Percent is steps done × 100 / 8 in integer division: 0, 37, 50, 62, 75, 87, 87, 100.
    const std::vector<std::int32_t> expected = {0, 3 * 100 / 8, 4 * 100 / 8, 5 * 100 / 8,
                                                6 * 100 / 8, 7 * 100 / 8, 7 * 100 / 8, 100};
    EXPECT_EQ(StepToEnd(encoder, square, 0x210E, 0), expected);
    // After the image: 100 at once, nothing done.
    const std::vector<std::int32_t> after = StepToEnd(encoder, square, 0x210E, 0);
    EXPECT_EQ(after, std::vector<std::int32_t>{100});
  }
  // 600 by 300 makes 3 × 2 tiles: widths 256, 256 and 88, heights 256 and 44.
  const TestImage wide = MakeTestImage(ModelRgb, 600, 300, 1, 3);
  std::size_t rounds = 0;
  for (std::int32_t mode : {0, 1, 2, 7}) {
    Encoder encoder;
    ASSERT_EQ(encoder.Declare(1), kCodecOk);
    const VXLGExtraData data[1] = {};
    VXLGEncodeImage p = ImageBlock(600, 300, 0x2100, 1, data);
    ASSERT_EQ(VXLGAddImage(encoder.handle, &p), kCodecOk);
    const std::vector<std::int32_t> percents = StepToEnd(encoder, wide, 0x2100, mode);
    // In every mode, percent never falls and only the last call reports 100.
    for (std::size_t i = 1; i < percents.size(); ++i) EXPECT_LE(percents[i - 1], percents[i]);
    for (std::size_t i = 0; i + 1 < percents.size(); ++i) EXPECT_LT(percents[i], 100);
    if (mode == 0) {
      // One round each: the buffers; per tile the request for its pixels (but the first's),
      // convert, pad (the three tiles 44 high), transform, code, write and end; the report
      // that the image is done and its end.
      rounds = percents.size();
      // Three 256-high tiles take 5 rounds each, and three 44-high tiles take 6 with the pad: 1 +
      // 5 + 15 + 18 + 2 = 41.
      EXPECT_EQ(rounds, 1u + 5 * 1 + 3 * 5 + 3 * 6 + 2);
    } else if (mode == 1) {
      // Mode 1 runs up to six rounds a call: (41 + 5) / 6 = 7 calls. This relies on mode 0 having
      // run first in the loop.
      EXPECT_EQ(percents.size(), (rounds + 5) / 6);
    } else {
      // Modes 2 and 7 both finish in a single call.
      EXPECT_EQ(percents.size(), 1u);
    }
  }
}

TEST(EncoderInterface, StripModeAsksForTheTilesRowByRow) {
  const TestImage image = MakeTestImage(ModelGray8, 600, 300, 0, 4);
  Encoder encoder;
  ASSERT_EQ(encoder.Declare(1), kCodecOk);
  ASSERT_EQ(encoder.Options(0, 1), kCodecOk);
  VXLGEncodeImage p = ImageBlock(600, 300);
  ASSERT_EQ(VXLGAddImage(encoder.handle, &p), kCodecOk);
  // Strip mode asks first for the top-left 256 by 256 tile.
  EXPECT_EQ((std::vector<std::int32_t>{p.supplyX, p.supplyY, p.supplyWidth, p.supplyHeight, p.tileWidth, p.tileHeight}),
            (std::vector<std::int32_t>{0, 0, 256, 256, 256, 256}));
  std::vector<std::vector<std::int32_t>> asked;
  Rect supply(0, 0, 256, 256);
  VXLGEncodeStepParams step = NewEncoderBlock<VXLGEncodeStepParams>();
  step.stepMode = 2;
  for (int calls = 0; calls < 20; ++calls) {
    const CallerBuffers buffers = LayOut(image, supply, 0x210E);
    step.buffers = buffers.pointers.data();
    step.strides = buffers.strides.data();
    ASSERT_EQ(VXLGEncodeStep(encoder.handle, &step), kCodecOk);
    if (step.percent == 100) {
      // The call that reports 100 names no further region.
      EXPECT_EQ(step.nextWidth, 0);
      break;
    }
    asked.push_back({step.nextX, step.nextY, step.nextWidth, step.nextHeight});
    supply = Rect::FromOriginSize(Point{step.nextX, step.nextY}, step.nextWidth, step.nextHeight);
  }
  // After the first tile: the rest of the first row (x 256, then x 512 with width 600 − 512 = 88),
  // then the 44-high last row (300 − 256), left to right.
  const std::vector<std::vector<std::int32_t>> expected = {
      {256, 0, 256, 256}, {512, 0, 88, 256}, {0, 256, 256, 44}, {256, 256, 256, 44}, {512, 256, 88, 44}};
  EXPECT_EQ(asked, expected);
  VxlBytes bytes;
  ASSERT_EQ(encoder.Finish(&bytes), kCodecOk);
  DecodedImage decoded;
  ASSERT_EQ(ReadBack(bytes, 0, &decoded), 0);
  EXPECT_EQ(LargestDifference(decoded, image), 0);
}

TEST(EncoderInterface, SteppingChecksItsArraysAndTheBuffersTheLayoutReads) {
  Encoder encoder;
  ASSERT_EQ(encoder.Declare(1), kCodecOk);
  const void* buffers[4] = {};
  std::int32_t strides[4] = {100, 100, 100, 100};
  VXLGEncodeStepParams step = NewEncoderBlock<VXLGEncodeStepParams>();
  step.buffers = buffers;
  step.strides = strides;
  EXPECT_EQ(VXLGEncodeStep(encoder.handle, &step), kCodecOutOfOrder);  // no image yet
  const VXLGExtraData data[2] = {};
  // Organisation 0, layout 4: buffer 0 carries R, G, B and extra 0 at the alpha position, and
  // buffer 1 carries the second extra.
  VXLGEncodeImage p = ImageBlock(20, 10, 0x0104, 2, data);  // R G B A, alpha and one more extra
  ASSERT_EQ(VXLGAddImage(encoder.handle, &p), kCodecOk);
  step.buffers = nullptr;
  EXPECT_EQ(VXLGEncodeStep(encoder.handle, &step), kCodecNullPointer);
  step.buffers = buffers;
  step.strides = nullptr;
  EXPECT_EQ(VXLGEncodeStep(encoder.handle, &step), kCodecNullPointer);
  step.strides = strides;
  EXPECT_EQ(VXLGEncodeStep(encoder.handle, &step), kCodecNullPointer);  // buffer 0 missing
  // Ten rows of 100 bytes match the strides of 100; a row of 20 four-byte pixels needs 80.
  std::vector<std::uint8_t> pixels(100 * 10), alpha(100 * 10);
  buffers[0] = pixels.data();
  EXPECT_EQ(VXLGEncodeStep(encoder.handle, &step), kCodecNullPointer);  // buffer 1 missing
  buffers[1] = alpha.data();
  strides[1] = 19;  // the alpha plane is copied with buffer 1's stride: it must hold a row
  EXPECT_EQ(VXLGEncodeStep(encoder.handle, &step), kCodecWindowOutside);
  // 20 one-byte samples fill a row of buffer 1 exactly.
  strides[1] = 20;
  // Mode 2 codes the whole image in this call.
  step.stepMode = 2;
  EXPECT_EQ(VXLGEncodeStep(encoder.handle, &step), kCodecOk);
  EXPECT_EQ(step.percent, 100);
}

TEST(EncoderInterface, FinishingWithoutACompleteImageOffersNoFile) {
  {
    Encoder encoder;
    ASSERT_EQ(encoder.Declare(1), kCodecOk);
    VXLGEncodeImage p = ImageBlock(30, 30);
    ASSERT_EQ(VXLGAddImage(encoder.handle, &p), kCodecOk);
    VXLGEncodeResult result = NewEncoderBlock<VXLGEncodeResult>();
    // The finish call must overwrite this value.
    result.totalSize = 77;
    // The image was added but never stepped, so finishing succeeds with a zero-size file.
    EXPECT_EQ(VXLGFinishEncode(encoder.handle, &result), kCodecOk);
    EXPECT_EQ(result.totalSize, 0u);
    std::uint8_t sink[4] = {1, 2, 3, 4};
    VXLGEncodedData data = NewEncoderBlock<VXLGEncodedData>();
    data.destination = sink;
    EXPECT_EQ(VXLGReadEncoded(encoder.handle, &data), kCodecOk);  // count 0, nothing left
    EXPECT_EQ(sink[0], 1);
    // A non-zero count with nothing left is out of order and writes nothing.
    data.byteCount = 4;
    EXPECT_EQ(VXLGReadEncoded(encoder.handle, &data), kCodecOutOfOrder);
    EXPECT_EQ(sink[0], 1);
    // The dropped file cannot be declared again.
    EXPECT_EQ(encoder.Declare(1), kCodecOutOfOrder);
  }
  {
    // A plain file holds every image it declares.
    Encoder encoder;
    ASSERT_EQ(encoder.Declare(2), kCodecOk);
    ASSERT_EQ(AddAndCode(encoder, MakeTestImage(ModelGray8, 12, 9, 0, 1)), kCodecOk);
    VXLGEncodeResult result = NewEncoderBlock<VXLGEncodeResult>();
    // One of the two declared images is coded, so nothing is finished.
    EXPECT_EQ(VXLGFinishEncode(encoder.handle, &result), kCodecNothingFinished);
    ASSERT_EQ(AddAndCode(encoder, MakeTestImage(ModelGray8, 12, 9, 0, 2)), kCodecOk);
    EXPECT_EQ(VXLGFinishEncode(encoder.handle, &result), kCodecOk);
    EXPECT_GT(result.totalSize, 0u);
  }
  {
    Encoder encoder;
    VXLGEncodeResult result = NewEncoderBlock<VXLGEncodeResult>();
    std::uint8_t sink[4];
    VXLGEncodedData data = NewEncoderBlock<VXLGEncodedData>();
    data.destination = sink;
    data.byteCount = 4;
    EXPECT_EQ(VXLGReadEncoded(encoder.handle, &data), kCodecOutOfOrder);  // nothing declared
    ASSERT_EQ(encoder.Declare(1), kCodecOk);
    ASSERT_EQ(AddAndCode(encoder, MakeTestImage(ModelGray8, 12, 9, 0, 1)), kCodecOk);
    EXPECT_EQ(VXLGReadEncoded(encoder.handle, &data), kCodecNothingFinished);  // not finished yet
    EXPECT_EQ(VXLGFinishEncode(encoder.handle, &result), kCodecOk);
    EXPECT_GT(result.totalSize, 0u);
  }
}

TEST(EncoderInterface, TheFinishedFileIsReadOutInPiecesAndThenReleased) {
  Encoder encoder;
  ASSERT_EQ(encoder.Declare(1), kCodecOk);
  ASSERT_EQ(AddAndCode(encoder, MakeTestImage(ModelRgb, 50, 40, 0, 6), 0x2100), kCodecOk);
  VXLGEncodeResult result = NewEncoderBlock<VXLGEncodeResult>();
  ASSERT_EQ(VXLGFinishEncode(encoder.handle, &result), kCodecOk);
  const std::uint32_t total = result.totalSize;
  // More than 2000 bytes means the loop below needs at least three reads of 1000.
  ASSERT_GT(total, 2000u);
  // A second finish changes nothing.
  result.totalSize = 0;
  ASSERT_EQ(VXLGFinishEncode(encoder.handle, &result), kCodecOk);
  EXPECT_EQ(result.totalSize, total);

  VXLGEncodedData data = NewEncoderBlock<VXLGEncodedData>();
  data.size = 0;  // not checked
  EXPECT_EQ(VXLGReadEncoded(encoder.handle, &data), kCodecNullPointer);  // a null destination
  VxlBytes pieces;
  // 16 bytes past the count show any write beyond it.
  std::vector<std::uint8_t> sink(1000 + 16);
  EncodeContext* context = ResolveContext<EncodeContext>(encoder.handle);
  while (pieces.size() < total) {
    // Each read returns 1000 bytes except the last, which returns what is left.
    const std::size_t expected = std::min<std::size_t>(1000, total - pieces.size());
    std::fill(sink.begin(), sink.end(), 0xEE);
    data.destination = sink.data();
    data.byteCount = 1000;
    ASSERT_EQ(VXLGReadEncoded(encoder.handle, &data), kCodecOk);
    // At most min(count, bytes left) are written.
    for (std::size_t i = expected; i < sink.size(); ++i) ASSERT_EQ(sink[i], 0xEE) << i;
    pieces.insert(pieces.end(), sink.begin(), sink.begin() + static_cast<std::ptrdiff_t>(expected));
    // ResolveContext gives the internal state, whose writer must remain until the last byte has
    // been read.
    EXPECT_EQ(context->file.writer == nullptr, pieces.size() == total) << "released with the last byte";
  }
  // The pieces are the file, the same one its first finish described.
  DecodedImage decoded;
  ASSERT_EQ(ReadBack(pieces, 0, &decoded), 0);
  EXPECT_EQ(LargestDifference(decoded, MakeTestImage(ModelRgb, 50, 40, 0, 6)), 0);
  // Once everything is read, further reads are out of order, but finishing still reports the same
  // total.
  EXPECT_EQ(VXLGReadEncoded(encoder.handle, &data), kCodecOutOfOrder);
  EXPECT_EQ(VXLGFinishEncode(encoder.handle, &result), kCodecOk);  // still the same file
  EXPECT_EQ(result.totalSize, total);
  // Once released, nothing can be declared on the encoder.
  EXPECT_EQ(encoder.Declare(1), kCodecOutOfOrder);
  VXLGEncodeImage p = ImageBlock(10, 10);
  EXPECT_EQ(VXLGAddImage(encoder.handle, &p), kCodecOutOfOrder);
}


TEST(EncoderInterface, ASequenceFinishedEarlyHoldsTheFramesCodedSoFar) {
  for (std::uint32_t coded : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << coded << " of 4 frames");
    Encoder encoder;
    ASSERT_EQ(encoder.Declare(4, {}, true, 0xABC), kCodecOk);
    std::vector<TestImage> frames;
    for (std::uint32_t k = 0; k < coded; ++k) {
      frames.push_back(MakeTestImage(ModelGray8, 40, 30, 0, 1 + k));
      ASSERT_EQ(AddAndCode(encoder, frames.back()), kCodecOk);
    }
    VxlBytes bytes;
    ASSERT_EQ(encoder.Finish(&bytes), kCodecOk);
    Opened opened(bytes);
    FileInfoRecord info;
    ASSERT_EQ(opened.file.GetFileInfo(&info), 0);
    EXPECT_EQ(info.imageCount, coded);
    // One image makes a file of one image, which has no sequence header.
    EXPECT_EQ(info.sequenceFlag, coded > 1 ? 1u : 0u);
    DecodedImage last;
    ASSERT_EQ(ReadBack(bytes, static_cast<std::int32_t>(coded - 1), &last), 0);
    // The last coded frame decodes with all 30 rows.
    EXPECT_EQ(last.rect.bottom, 30);
  }
}

}  // namespace
}  // namespace ov::testing
