// Image sequences encoded through the interface: every frame after the first is stored
// as the rectangle in which it differs from the frame before it (a frame equal to the
// previous one as its top-left pixel), and the decoder, composing the
// frames one after the other or any one of them from the start, gives every frame back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/format/VxlFileFacade.h"
#include "codec/format/MemoryStream.h"
#include "tests/codec/engine/DecodeRunner.h"
#include "tests/codec/engine/EncoderHarness.h"

namespace ov::testing {
namespace {

// Codes every frame of a sequence through the interface in one layout, whole frame at a
// time; every call must succeed.
VxlBytes EncodeSequence(const std::vector<TestImage>& frames, std::uint32_t pixelFormat) {
  Encoder encoder;
  VxlBytes bytes;
  EXPECT_EQ(encoder.Declare(static_cast<std::uint32_t>(frames.size()), {}, true, 0x51), kCodecOk);
  for (const TestImage& frame : frames) {
    std::vector<VXLGExtraData> none(frame.ExtraCount() + 1u);
    VXLGEncodeImage add = NewEncoderBlock<VXLGEncodeImage>();
    add.width = frame.Width();
    add.height = frame.Height();
    add.pixelFormat = pixelFormat;
    add.extraCount = frame.ExtraCount();
    add.extraData = none.data();
    add.paletteIndex = -1;
    if (VXLGAddImage(encoder.handle, &add) != kCodecOk) {
      ADD_FAILURE() << "VXLGAddImage refused a frame";
      return bytes;
    }
    const CallerBuffers buffers = LayOut(frame, Rect(0, 0, frame.Height(), frame.Width()), pixelFormat);
    VXLGEncodeStepParams step = NewEncoderBlock<VXLGEncodeStepParams>();
    step.buffers = buffers.pointers.data();
    step.strides = buffers.strides.data();
    step.stepMode = 1;
    for (int calls = 0; step.percent != 100; ++calls) {
      const std::int32_t result = calls > 10000 ? kCodecOk - 1 : VXLGEncodeStep(encoder.handle, &step);
      if (result != kCodecOk) {
        ADD_FAILURE() << "VXLGEncodeStep failed (" << result << ") or never finished, frame "
                      << (&frame - frames.data());
        return bytes;
      }
    }
  }
  EXPECT_EQ(encoder.Finish(&bytes), kCodecOk);
  return bytes;
}

std::uint16_t& At(TestImage& image, std::uint32_t channel, std::int32_t x, std::int32_t y) {
  return image.channels[channel][static_cast<std::size_t>(y) * image.Width() + x];
}

// Flips the top bit of a sample, which survives the five bits a 5-5-5 word keeps.
void Change(TestImage& image, std::uint32_t channel, std::int32_t x, std::int32_t y) {
  At(image, channel, x, y) = static_cast<std::uint16_t>(At(image, channel, x, y) ^ 0x80);
}

struct StoredImage {
  Rect rect;
  std::uint32_t tileCount = 0;
};

std::vector<StoredImage> StoredImages(const VxlBytes& bytes) {
  MemoryStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  VxlFileFacade file;
  std::vector<StoredImage> images;
  EXPECT_EQ(file.Open(&stream), 0);
  FileInfoRecord info;
  EXPECT_EQ(file.GetFileInfo(&info), 0);
  EXPECT_EQ(info.sequenceFlag, 1u);
  for (std::uint32_t i = 0; i < info.imageCount; ++i) {
    ImageInfoRecord image;
    EXPECT_EQ(file.GetImageInfo(static_cast<std::int32_t>(i), &image), 0);
    images.push_back({image.rect, image.tileCount});
  }
  return images;
}

TEST(EncodeSequence, FramesStoreTheirChangedRectanglesAndDecodeBackFrameByFrame) {
  struct Case {
    const char* what;
    std::uint8_t model;
    std::uint16_t extras;
    std::uint32_t pixelFormat;      // organisation << 12 | row order << 8 | layout
    std::uint32_t changedChannel;   // of the single pixel
    bool decodes;                   // into this layout, through the decoder
  } cases[] = {
      {"RGB with alpha", ModelRgb, 1, 0x0104, 1, true},
      {"planar gray, bottom-up, only an extra channel changes", ModelGray8, 2, 0x120E, 2, true},
      {"four inks fully interleaved", ModelCmyk, 0, 0x2110, 3, true},
      // 16-bit words with 8-bit extra channels beside them in the same buffer, which the
      // kept frame must hold at the width of the words.
      {"5-5-5 words fully interleaved with an extra channel", ModelRgb, 1, 0x210A, 0, false},
  };
  const std::int32_t width = 400, height = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestImage> frames(4);
    frames[0] = MakeTestImage(c.model, width, height, c.extras, 21);
    frames[1] = frames[0];
    Change(frames[1], c.changedChannel, 300, 10);
    frames[2] = frames[1];
    frames[3] = frames[2];
    for (std::int32_t y = 5; y < 12; ++y)
      for (std::int32_t x = 20; x < 31; ++x) Change(frames[3], 0, x, y);
    const std::uint32_t last = frames[3].ColourChannels() + frames[3].ExtraCount() - 1u;
    Change(frames[3], last, 350, 30);

    const VxlBytes bytes = EncodeSequence(frames, c.pixelFormat);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<StoredImage> stored = StoredImages(bytes);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].rect, Rect(0, 0, height, width));
    EXPECT_EQ(stored[0].tileCount, 2u);
    EXPECT_EQ(stored[1].rect, Rect(10, 300, 11, 301));
    EXPECT_EQ(stored[1].tileCount, 1u);
    EXPECT_EQ(stored[2].rect, Rect(0, 0, 1, 1));
    EXPECT_EQ(stored[2].tileCount, 1u);
    EXPECT_EQ(stored[3].rect, Rect(5, 20, 31, 351));
    EXPECT_EQ(stored[3].tileCount, 2u);

    // The stored images hold the frames' samples at their rectangles.
    for (std::int32_t k = 0; k < 4; ++k) {
      DecodedImage decoded;
      ASSERT_EQ(ReadBack(bytes, k, &decoded), 0) << "image " << k;
      const TestImage source = StoredSamples(frames[k], c.pixelFormat);
      for (std::uint32_t ch = 0; ch < source.channels.size(); ++ch)
        for (std::int32_t y = decoded.rect.top; y < decoded.rect.bottom; ++y)
          for (std::int32_t x = decoded.rect.left; x < decoded.rect.right; ++x)
            ASSERT_EQ(decoded.Sample(ch, x - decoded.rect.left, y - decoded.rect.top), source.Sample(ch, x, y))
                << "image " << k << " channel " << ch << " at " << x << "," << y;
    }
    if (!c.decodes) continue;

    Request request;
    request.outputWidth = width;
    request.outputHeight = height;
    request.layout = c.pixelFormat & 0xFF;
    request.organisation = c.pixelFormat >> 12;
    request.bottomUp = (c.pixelFormat >> 8 & 0xF) == 2;
    for (std::int32_t e = 0; e < c.extras; ++e) request.extras.push_back(e);
    // Frame by frame on one decoder, each composed on the one before.
    Decoder decoder;
    decoder.Open(bytes);
    for (std::int32_t k = 0; k < 4; ++k) {
      request.image = k;
      const DecodeOutcome out = RunDecode(decoder, request);
      ASSERT_EQ(out.startResult, kCodecOk) << "frame " << k;
      ASSERT_EQ(out.stepResult, kCodecOk) << "frame " << k;
      EXPECT_TRUE(out.guardsIntact) << out.failure;
      ExpectSamePicture(out.picture, SourcePicture(frames[k], request.extras, Rect()), "frame " + std::to_string(k));
    }
    // The last frame composed afresh from the first.
    request.image = 3;
    const DecodeOutcome fresh = DecodeBytes(bytes, request);
    ASSERT_EQ(fresh.stepResult, kCodecOk);
    ExpectSamePicture(fresh.picture, SourcePicture(frames[3], request.extras, Rect()), "frame 3 afresh");
  }
}

}  // namespace
}  // namespace ov::testing
