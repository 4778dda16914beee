// Sequence files decoded frame by frame: each image of a sequence shows its whole frame,
// composed from the last full frame on. Composed forward, image after image, it is the
// frame a fresh decoder composes, at the stored size (there the frame itself) and reduced,
// after the request's geometry changes and after a later image
// (sequences are decoded whole: band mode is refused for them).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

constexpr std::int32_t kWidth = 48, kHeight = 40;

// Four frames: a full first frame, then each the one before with a rectangle painted anew
// (each image is rendered from its own samples, so reduced the frame differs from a reduced
// whole frame near the edges of the rectangles).
struct Sequence {
  std::vector<TestImage> frames;
  TestFile file;
};

Sequence MakeFourFrames() {
  Sequence s;
  s.file.sequence = true;
  s.file.sequenceValue = 5;
  TestImage frame = MakeTestImage(ModelRgb, kWidth, kHeight, 1, 21);
  s.frames.push_back(frame);
  s.file.images.push_back(frame);
  const Rect kChanged[3] = {Rect(4, 8, 20, 30), Rect(20, 0, 40, 16), Rect(10, 24, 36, 48)};
  for (std::uint32_t k = 0; k < 3; ++k) {
    const Rect& r = kChanged[k];
    TestImage part = MakeTestImage(ModelRgb, r.Width(), r.Height(), 1, 30 + k);
    part.rect = r;
    part.perImageValue = k + 1;
    for (std::size_t c = 0; c < frame.channels.size(); ++c)
      for (std::int32_t y = 0; y < r.Height(); ++y)
        for (std::int32_t x = 0; x < r.Width(); ++x)
          frame.channels[c][static_cast<std::size_t>(r.top + y) * kWidth + r.left + x] = part.Sample(c, x, y);
    s.frames.push_back(frame);
    s.file.images.push_back(part);
  }
  return s;
}

const Sequence& FourFrames() {
  static const Sequence s = MakeFourFrames();
  return s;
}

Request Ask(std::int32_t image, std::int32_t w, std::int32_t h, const Rect& window = Rect()) {
  Request r;
  r.image = image;
  r.outputWidth = w;
  r.outputHeight = h;
  r.window = window;
  r.layout = 0;
  r.extras = {0};
  return r;
}

TEST(SequenceDecode, FramesComposedForwardAtFullAndHalfSizeAndAfterAChange) {
  const Sequence& s = FourFrames();
  const VxlBytes bytes = WriteBytes(s.file);
  Decoder decoder;
  decoder.Open(bytes);
  struct Step {
    std::int32_t image;
    std::int32_t w, h;
    Rect window;
  };
  const Step kSteps[] = {
      // In order at the stored size, then at half size.
      {0, kWidth, kHeight, Rect()},
      {1, kWidth, kHeight, Rect()},
      {2, kWidth, kHeight, Rect()},
      {3, kWidth, kHeight, Rect()},
      {0, kWidth / 2, kHeight / 2, Rect()},
      {1, kWidth / 2, kHeight / 2, Rect()},
      {2, kWidth / 2, kHeight / 2, Rect()},
      {3, kWidth / 2, kHeight / 2, Rect()},
      // A changed geometry, a crop, and earlier images after later ones.
      {3, kWidth, kHeight, Rect()},
      {3, kWidth, kHeight, Rect(5, 6, 33, 41)},
      {1, kWidth, kHeight, Rect(5, 6, 33, 41)},
      {2, kWidth / 2, kHeight / 2, Rect(3, 2, 17, 20)},
      {0, kWidth, kHeight, Rect()},
      {3, kWidth, kHeight, Rect()},
  };
  for (const Step& step : kSteps) {
    Request r = Ask(step.image, step.w, step.h, step.window);
    std::ostringstream what;
    what << "image " << step.image << " at " << step.w << "x" << step.h << (step.window.IsEmpty() ? "" : " cropped");
    const DecodeOutcome out = RunDecode(decoder, r);
    ASSERT_EQ(out.startResult, kCodecOk) << what.str();
    ASSERT_EQ(out.stepResult, kCodecOk) << what.str();
    EXPECT_TRUE(out.guardsIntact) << what.str() << ": " << out.failure;
    // As a decoder that composes the frame afresh gives it.
    const DecodeOutcome fresh = DecodeBytes(bytes, r);
    ASSERT_EQ(fresh.stepResult, kCodecOk) << what.str();
    EXPECT_EQ(out.picture.channels, fresh.picture.channels) << what.str();
    // At the stored size, the frame itself.
    if (step.w == kWidth) {
      EXPECT_EQ(out.picture.channels, SourcePicture(s.frames[static_cast<std::size_t>(step.image)], {0}, step.window).channels)
          << what.str();
    }
  }
}

}  // namespace
}  // namespace ov::testing
