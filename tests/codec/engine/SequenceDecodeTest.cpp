// Sequence files decoded frame by frame: each image of a sequence shows its whole frame,
// composed from the last full frame on. Composed forward, image after image, it is the
// frame a fresh decoder composes, at the stored size (there the frame itself) and reduced,
// after the request's geometry changes and after a later image
// (sequences are decoded whole: band mode is refused for them).
#include <gtest/gtest.h>

#include <sstream>

#include "scaling/ResampleMethod.h"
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

namespace ov::testing {
namespace {

// Channel c of a picture area-averaged to w x h.
std::vector<std::int32_t> AreaAveraged(const Picture& p, std::size_t c, std::int32_t w, std::int32_t h) {
  return ResampledPlane(
      ResampleAreaAverage, p.width, p.height, [&](std::int32_t x, std::int32_t y) { return p.At(c, x, y); }, w, h);
}

TEST(SequenceDecode, APartlyPresentSequenceShowsItsFrameReducedToWhatTheBytesReach) {
  // With only part of a progressive sequence present and the partial flag 0, the frame
  // composed at the requested size is shown reduced (area average) to the size the bytes
  // reach, centred in the window; the window around it is left as it was.
  TestFile file = FourFrames().file;
  file.progressTable = true;
  WrittenFile written;
  ASSERT_EQ(WriteTestFile(file, &written), 0);
  Decoder decoder;  // ends holding the prefix
  VXLGImageInfo info = NewBlock<VXLGImageInfo>();
  std::size_t n = written.layer0Length;
  for (; n <= written.bytes.size(); ++n) {
    ASSERT_EQ(decoder.Input(written.bytes, n), kCodecOk);
    VXLGFileInfo fileInfo = NewBlock<VXLGFileInfo>();
    ASSERT_EQ(VXLGGetFileInfo(decoder.handle, &fileInfo), kCodecOk);
    info.imageIndex = 3;
    ASSERT_EQ(VXLGGetImageInfo(decoder.handle, &info), kCodecOk);
    if (info.reachableWidth * 4 >= kWidth && info.reachableWidth * 2 <= kWidth && info.reachableHeight * 2 <= kHeight)
      break;
  }
  ASSERT_LE(n, written.bytes.size()) << "no prefix reaches between a quarter and a half";
  const std::int32_t w = info.reachableWidth, h = info.reachableHeight;
  const Point at{(kWidth - w) / 2, (kHeight - h) / 2};

  const VxlBytes prefix(written.bytes.begin(), written.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  Request r = Ask(3, kWidth, kHeight);
  const DecodeOutcome frame = DecodeBytes(prefix, r);  // the frame those bytes compose
  ASSERT_EQ(frame.stepResult, kCodecOk);
  r.partial = 0;
  const DecodeOutcome out = DecodeBytes(prefix, r);
  ASSERT_EQ(out.startResult, kCodecOk);
  ASSERT_EQ(out.stepResult, kCodecOk);
  EXPECT_EQ(out.finalDelivered, Rect::FromOriginSize(at, w, h));
  // Asked twice of one decoder (the second time its frame is composed already), the same.
  for (int time = 0; time < 2; ++time) {
    const DecodeOutcome again = RunDecode(decoder, r);
    ASSERT_EQ(again.startResult, kCodecOk) << time;
    ASSERT_EQ(again.stepResult, kCodecOk) << time;
    EXPECT_EQ(again.picture.channels, out.picture.channels) << time;
  }
  ASSERT_EQ(out.picture.channels.size(), 4u);
  for (std::size_t c = 0; c < out.picture.channels.size(); ++c) {
    const std::vector<std::int32_t> reduced = AreaAveraged(frame.picture, c, w, h);
    for (std::int32_t y = 0; y < kHeight; ++y)
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const bool inside = x >= at.x && x < at.x + w && y >= at.y && y < at.y + h;
        const std::int32_t want =
            inside ? reduced[static_cast<std::size_t>(y - at.y) * w + (x - at.x)] : 0xA5;  // the runner's fill
        ASSERT_EQ(out.picture.At(c, x, y), want) << "channel " << c << " at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace ov::testing
