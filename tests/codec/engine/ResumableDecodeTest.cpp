// Decodes that stop and go on: every step mode gives one picture, a step that runs out of
// memory keeps its place and succeeds when called again, a progressive file arriving
// layer by layer decodes ever closer to the whole file, and reachable mode shows what
// the bytes present can show, centred.
#include <gtest/gtest.h>

#include <sstream>

#include "pixels/Allocator.h"
#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

std::string Describe(const Request& r) {
  std::ostringstream s;
  s << r.outputWidth << "x" << r.outputHeight << " code " << r.scaleCode << (r.bands ? " bands" : "") << " mode "
    << r.stepMode;
  return s.str();
}

// The requests the resumable cases run: same size, reduced, enlarged, whole and in bands.
std::vector<Request> Requests() {
  std::vector<Request> requests;
  for (const auto& size : {std::pair<std::int32_t, std::int32_t>{70, 50}, {31, 22}, {140, 100}})
    for (bool bands : {false, true}) {
      Request r;
      r.outputWidth = size.first;
      r.outputHeight = size.second;
      r.layout = 0;
      r.extras = {1};
      r.bands = bands;
      r.scaleCode = size.first > 70 ? 16 : 0;
      requests.push_back(r);
    }
  return requests;
}

TEST(ResumableDecode, EveryStepModeGivesOnePicture) {
  const VxlBytes& bytes = Written(RgbTilesFile()).bytes;
  for (Request r : Requests()) {
    r.stepMode = 2;
    const DecodeOutcome whole = DecodeBytes(bytes, r);
    ASSERT_EQ(whole.stepResult, kCodecOk) << Describe(r);
    std::int32_t lastCalls = 0;
    for (std::int32_t mode : {1, 0}) {
      r.stepMode = mode;
      const DecodeOutcome out = DecodeBytes(bytes, r);
      ASSERT_EQ(out.stepResult, kCodecOk) << Describe(r);
      EXPECT_EQ(out.picture.channels, whole.picture.channels) << Describe(r);
      EXPECT_EQ(out.bands, whole.bands) << Describe(r);
      EXPECT_TRUE(out.guardsIntact) << Describe(r) << ": " << out.failure;
      // Smaller steps take more calls.
      EXPECT_GT(out.stepCalls, lastCalls == 0 ? whole.stepCalls - 1 : lastCalls) << Describe(r);
      lastCalls = out.stepCalls;
    }
  }
}

TEST(ResumableDecode, AStepOutOfMemoryKeepsItsPlaceAndSucceedsWhenCalledAgain) {
  const VxlBytes& bytes = Written(RgbTilesFile()).bytes;
  for (Request r : Requests()) {
    r.stepMode = 0;
    const DecodeOutcome clean = DecodeBytes(bytes, r);
    ASSERT_EQ(clean.stepResult, kCodecOk) << Describe(r);
    // How many allocations the steps make.
    std::uint64_t total = 0;
    {
      Decoder decoder;
      decoder.Open(bytes);
      const DecodeOutcome counted = RunDecode(decoder, r, [&](std::int32_t calls) {
        if (calls == 0) allocation_control::Reset();
        total = allocation_control::Count();
        return 0;
      });
      ASSERT_EQ(counted.stepResult, kCodecOk);
    }
    ASSERT_GT(total, 0u) << Describe(r);
    // The k-th allocation of the steps fails once; the failing step is called again.
    for (std::uint64_t k = 1; k <= total; ++k) {
      Decoder decoder;
      decoder.Open(bytes);
      std::int32_t failures = 0;
      const DecodeOutcome out = RunDecode(
          decoder, r,
          [&](std::int32_t calls) {
            if (calls == 0) allocation_control::FailAt(k);
            return 0;
          },
          [&](std::int32_t result) {
            ++failures;
            EXPECT_EQ(result, kCodecNoMemory);
            allocation_control::FailAt(0);
            return failures == 1;
          });
      allocation_control::FailAt(0);
      const std::string what = Describe(r) + " allocation " + std::to_string(k);
      ASSERT_EQ(out.stepResult, kCodecOk) << what;
      EXPECT_EQ(out.retries, 1) << what;
      EXPECT_EQ(out.picture.channels, clean.picture.channels) << what;
      EXPECT_EQ(out.bands, clean.bands) << what;
      EXPECT_TRUE(out.guardsIntact) << what << ": " << out.failure;
    }
  }
}

// The mean squared difference of two pictures of one size.
double MeanError(const Picture& a, const Picture& b) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t c = 0; c < a.channels.size(); ++c)
    for (std::size_t i = 0; i < a.channels[c].size(); ++i, ++n) {
      const double d = a.channels[c][i] - b.channels[c][i];
      sum += d * d;
    }
  return n == 0 ? 0 : sum / static_cast<double>(n);
}

// The prefixes at which the bytes present reach a larger picture: the layer boundaries of
// the progress table, and the whole file.
std::vector<std::size_t> LayerBoundaries(const WrittenFile& written) {
  std::vector<std::size_t> cuts;
  Decoder decoder;
  std::int32_t last = -1;
  for (std::size_t n = written.layer0Length; n <= written.bytes.size(); ++n) {
    EXPECT_EQ(decoder.Input(written.bytes, n), kCodecOk);
    VXLGFileInfo file = NewBlock<VXLGFileInfo>();
    EXPECT_EQ(VXLGGetFileInfo(decoder.handle, &file), kCodecOk);
    VXLGImageInfo info = NewBlock<VXLGImageInfo>();
    EXPECT_EQ(VXLGGetImageInfo(decoder.handle, &info), kCodecOk);
    if (info.reachableWidth != last) cuts.push_back(n);
    last = info.reachableWidth;
  }
  if (cuts.empty() || cuts.back() != written.bytes.size()) cuts.push_back(written.bytes.size());
  return cuts;
}

TEST(ResumableDecode, EachLayerArrivingBringsTheDecodeNoFurtherFromTheWholeFile) {
  const WrittenFile& written = Written(GrayFile());
  const std::vector<std::size_t> cuts = LayerBoundaries(written);
  ASSERT_GE(cuts.size(), 4u);
  // At the stored size and doubled, each layer brings the picture closer. Reduced or
  // resampled, a layer that halves a coefficient's interval can move a weighted mean of
  // samples away from its final value (a midpoint at the true value goes to the midpoint
  // of a half), so there the error stays within layer 0's and ends at 0.
  for (std::int32_t side : {40, 80, 60, 100, 20, 13}) {
    const bool resampled = side != 40 && side != 80;
    Request r;
    r.outputWidth = side;
    r.outputHeight = side * 3 / 4;
    r.layout = 14;
    const DecodeOutcome whole = DecodeBytes(written.bytes, r);
    ASSERT_EQ(whole.stepResult, kCodecOk);
    // One decoder given each prefix in turn, as the bytes arrive.
    Decoder decoder;
    double last = 1e9, first = -1;
    for (std::size_t n : cuts) {
      ASSERT_EQ(decoder.Input(written.bytes, n), kCodecOk);
      VXLGFileInfo file = NewBlock<VXLGFileInfo>();
      ASSERT_EQ(VXLGGetFileInfo(decoder.handle, &file), kCodecOk);
      const DecodeOutcome out = RunDecode(decoder, r);
      ASSERT_EQ(out.stepResult, kCodecOk) << side << " prefix " << n;
      const double error = MeanError(out.picture, whole.picture);
      if (first < 0) first = error;
      EXPECT_LE(error, resampled ? first : last) << side << " prefix " << n;
      last = error;
    }
    EXPECT_GT(first, 0.0) << side;
    EXPECT_EQ(last, 0.0) << side;
  }
}

TEST(ResumableDecode, ReachableModeCentresThePictureTheBytesCanShow) {
  const WrittenFile& written = Written(GrayFile());
  Decoder decoder;
  bool tried = false;
  for (std::size_t n = written.layer0Length; n <= written.bytes.size() && !tried; ++n) {
    ASSERT_EQ(decoder.Input(written.bytes, n), kCodecOk);
    VXLGFileInfo file = NewBlock<VXLGFileInfo>();
    ASSERT_EQ(VXLGGetFileInfo(decoder.handle, &file), kCodecOk);
    VXLGImageInfo info = NewBlock<VXLGImageInfo>();
    ASSERT_EQ(VXLGGetImageInfo(decoder.handle, &info), kCodecOk);
    if (info.reachableWidth <= 0 || info.reachableHeight <= 0 || info.reachableWidth > 20) continue;
    tried = true;
    const std::int32_t w = info.reachableWidth, h = info.reachableHeight;
    for (bool bands : {false, true}) {
      // What those bytes give at the reachable size.
      Request small;
      small.outputWidth = w;
      small.outputHeight = h;
      small.layout = 14;
      const DecodeOutcome reduced = RunDecode(decoder, small);
      ASSERT_EQ(reduced.stepResult, kCodecOk);
      Request r = small;
      r.outputWidth = 40;
      r.outputHeight = 30;
      r.partial = 0;
      r.bands = bands;
      const DecodeOutcome out = RunDecode(decoder, r);
      ASSERT_EQ(out.stepResult, kCodecOk);
      EXPECT_TRUE(out.guardsIntact) << out.failure;
      const Rect centred = Rect::FromOriginSize(Point{(40 - w) / 2, (30 - h) / 2}, w, h);
      if (!bands) {
        EXPECT_EQ(out.finalDelivered, centred) << n;
      }
      for (const Rect& band : out.bands) EXPECT_EQ(band.Intersect(centred), band) << n;
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
          ASSERT_EQ(out.picture.At(0, centred.left + x, centred.top + y), reduced.picture.At(0, x, y))
              << "prefix " << n << (bands ? " bands" : "") << " at " << x << "," << y;
    }
  }
  EXPECT_TRUE(tried);
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST(ResumableDecode, ProgressNeverGoesBackInAnyStepModeForAnyColourModel) {
  // Models of one plane group and of several (RGB, CMYK, Lab, extra channels), a single
  // image in 32-pixel tiles and a sequence, at the stored size, doubled and halved, whole
  // and in bands: the percent every step reports never falls, and 100 comes last.
  struct Model {
    std::uint8_t model;
    std::uint32_t layout;
  };
  const Model kModels[] = {{ModelExtrasOnly, 17}, {ModelGray8, 14}, {ModelGrayDeep, 15}, {ModelIndexed, 12},
                           {ModelRgb, 0},         {ModelCmyk, 16},  {ModelLab, 18}};
  for (const Model& m : kModels)
    for (bool sequence : {false, true}) {
      TestFile file = OneImageFile(m.model, 70, 50, 2, 80 + m.model);
      file.tileSide = 32;
      if (sequence) {
        TestImage part = MakeTestImage(m.model, 40, 20, 2, 90 + m.model);
        part.rect = Rect(20, 10, 40, 50);
        file.images.push_back(part);
        file.sequence = true;
      }
      const VxlBytes bytes = WriteBytes(file);
      for (const auto& size : {std::pair<std::int32_t, std::int32_t>{70, 50}, {140, 100}, {35, 25}})
        for (bool bands : {false, true})
          for (std::int32_t stepMode : {0, 1, 2}) {
            if (sequence && bands) continue;  // sequences are composed whole
            Request r;
            r.image = sequence ? 1 : 0;
            r.outputWidth = size.first;
            r.outputHeight = size.second;
            r.layout = m.layout;
            r.extras = {1, 0};
            if (m.layout == 12) r.palette = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000};
            r.scaleCode = 32;
            r.bands = bands;
            r.stepMode = stepMode;
            std::ostringstream what;
            what << (sequence ? "sequence of model " : "model ") << int(m.model) << ", " << Describe(r);
            const DecodeOutcome out = DecodeBytes(bytes, r);
            ASSERT_EQ(out.startResult, kCodecOk) << what.str();
            ASSERT_EQ(out.stepResult, kCodecOk) << what.str();
            ASSERT_FALSE(out.percents.empty()) << what.str();
            EXPECT_EQ(out.percents.back(), 100) << what.str();
            for (std::size_t i = 1; i < out.percents.size(); ++i) {
              EXPECT_LE(out.percents[i - 1], out.percents[i]) << what.str() << ", call " << i;
              EXPECT_LT(out.percents[i - 1], 100) << what.str() << ", call " << i;
            }
          }
    }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST(ResumableDecode, StepModeOneRunsSixStateStepsACall) {
  // Step mode 0 runs one state step a call, so its call k ends where k state steps end.
  // A whole-window decode never waits for a band after its first step, so a call of step
  // mode 1 ends after six more steps or at the finish: its percents are those of mode 0
  // after 6, 12, 18, ... steps, and then 100.
  const VxlBytes& bytes = Written(RgbTilesFile()).bytes;
  for (Request r : Requests()) {
    if (r.bands) continue;
    r.stepMode = 0;
    const DecodeOutcome one = DecodeBytes(bytes, r);
    ASSERT_EQ(one.stepResult, kCodecOk) << Describe(r);
    std::vector<std::int32_t> expected;
    for (std::size_t k = 6; k < one.percents.size(); k += 6) expected.push_back(one.percents[k - 1]);
    expected.push_back(100);
    ASSERT_GT(expected.size(), 2u) << Describe(r);
    r.stepMode = 1;
    const DecodeOutcome six = DecodeBytes(bytes, r);
    ASSERT_EQ(six.stepResult, kCodecOk) << Describe(r);
    EXPECT_EQ(six.percents, expected) << Describe(r);
    EXPECT_EQ(six.picture.channels, one.picture.channels) << Describe(r);
  }
}

}  // namespace
}  // namespace ov::testing
