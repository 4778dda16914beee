// VXLGStartDecode's checks and parse, and the decode's life around it (steps, ends, new
// input), with a recording step machine in place of the renderer.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pixels/PixelFormat.h"
#include "tests/codec/engine/DecoderHarness.h"

namespace ov::testing {
namespace {

// A decoder of the file with a recorder installed and the file information read.
struct Started {
  explicit Started(const TestFile& file) : written(Written(file)) {
    decoder.Open(written.bytes);
    recorder = InstallRecorder(decoder);
  }
  DecodeContext& Context() const { return *decoder.Context(); }
  std::int32_t Start(VXLGDecodeParams& p) const { return VXLGStartDecode(decoder.handle, &p); }
  std::int32_t Step() const {
    VXLGDecodeStepParams p = NewBlock<VXLGDecodeStepParams>();
    p.planes = planes;
    p.strides = strides;
    return VXLGDecodeStep(decoder.handle, &p);
  }
  const WrittenFile& written;
  Decoder decoder;
  RecordingSteps* recorder = nullptr;
  void* planes[2] = {};
  std::int32_t strides[2] = {};
};

VXLGDecodeParams Request(std::int32_t width, std::int32_t height, std::uint32_t format = 0x210E) {
  VXLGDecodeParams p = NewBlock<VXLGDecodeParams>();
  p.outputWidth = width;
  p.outputHeight = height;
  p.pixelFormat = format;
  p.partial = 1;
  return p;
}

TEST(StartDecode, ChecksRunInTheirOrder) {
  // Each fault alone is refused with its code; with several, the first in this list wins.
  static std::int32_t extras[24] = {};
  static std::uint8_t colours[4 + 4 * 4] = {};
  struct Fault {
    const char* what;
    std::int32_t result;
    std::function<void(VXLGDecodeParams&, Started&)> apply;
  };
  const std::vector<Fault> faults = {
      {"block size", kCodecBadSize, [](VXLGDecodeParams& p, Started&) { p.size = 100; }},
      {"no file parsed", kCodecNoInput,
       [](VXLGDecodeParams&, Started& s) { s.decoder.Input(s.written.bytes, 7); }},
      {"image index", kCodecIndexRange, [](VXLGDecodeParams& p, Started&) { p.imageIndex = 3; }},
      {"extras without list", kCodecNullPointer,
       [](VXLGDecodeParams& p, Started&) {
         p.extraCount = 1;
         p.extraList = nullptr;
       }},
      {"empty output", kCodecEmptyOutput, [](VXLGDecodeParams& p, Started&) { p.outputWidth = 0; }},
      {"window outside", kCodecWindowOutside,
       [](VXLGDecodeParams& p, Started&) {
         p.windowWidth = 25;
         p.windowHeight = 20;
       }},
      {"scale method", kCodecScaleMethod, [](VXLGDecodeParams& p, Started&) { p.scaleMethod = 7; }},
      {"pixel format", kCodecBadPixelFormat, [](VXLGDecodeParams& p, Started&) { p.pixelFormat = 0x0213; }},
      {"channels", kCodecTooManyChannels,
       [](VXLGDecodeParams& p, Started&) {
         p.pixelFormat = 0x2104;  // four samples a pixel: 4 + 21 buffers' worth
         p.extraCount = 21;
         p.extraList = extras;
       }},
      {"palette count", kCodecPaletteProblem,
       [](VXLGDecodeParams& p, Started&) {
         p.pixelFormat = 0x210C;
         p.palette.count = 0;
         p.palette.data = colours;
       }},
      {"palette data", kCodecNullPointer,
       [](VXLGDecodeParams& p, Started&) {
         p.pixelFormat = 0x210C;
         p.palette.count = 4;
         p.palette.data = nullptr;
       }},
      {"palette layout", kCodecPaletteProblem,
       [](VXLGDecodeParams& p, Started&) {
         p.pixelFormat = 0x210C;
         p.palette.count = 4;
         p.palette.data = colours;
         p.palette.layout = 3;
       }},
      {"bands of a sequence", kCodecBandsOnSequence, [](VXLGDecodeParams& p, Started&) { p.bandMode = 1; }},
      {"preparation", kCodecNewerVersion,
       [](VXLGDecodeParams&, Started& s) { s.recorder->prepareResult = kCodecNewerVersion; }},
  };
  for (std::size_t first = 0; first <= faults.size(); ++first) {
    Started s(SequenceFile());
    VXLGDecodeParams p = Request(24, 20, 0x2100);
    // Later faults first, so that an earlier one overrides what a later one set.
    for (std::size_t k = faults.size(); k-- > first;) faults[k].apply(p, s);
    const std::int32_t expected = first < faults.size() ? faults[first].result : kCodecOk;
    EXPECT_EQ(s.Start(p), expected) << (first < faults.size() ? faults[first].what : "no fault");
    EXPECT_EQ(s.recorder->prepareCalls, first + 1 >= faults.size() ? 1 : 0) << "prepared after a refusal";
  }
}

TEST(StartDecode, BeforeTheFileInformationNoImageExists) {
  Decoder decoder;
  const VxlBytes& bytes = Written(GrayFile()).bytes;
  ASSERT_EQ(decoder.Input(bytes, bytes.size()), kCodecOk);
  InstallRecorder(decoder);
  VXLGDecodeParams p = Request(40, 30);
  EXPECT_EQ(VXLGStartDecode(decoder.handle, &p), kCodecIndexRange);
}

TEST(StartDecode, WindowsAndOutputSizes) {
  struct Row {
    std::int32_t width, height, x, y, w, h;
    std::int32_t result;
    Rect window;  // as stored, when accepted
  } rows[] = {
      {40, 30, 0, 0, 0, 0, kCodecOk, Rect(0, 0, 30, 40)},
      {40, 30, 5, 6, 0, 10, kCodecOk, Rect(0, 0, 30, 40)},    // empty: all of it
      {40, 30, 5, 6, -3, 10, kCodecOk, Rect(0, 0, 30, 40)},
      {40, 30, 5, 6, 10, -1, kCodecOk, Rect(0, 0, 30, 40)},
      {40, 30, 10, 5, 30, 25, kCodecOk, Rect(5, 10, 30, 40)},
      {80, 60, 79, 59, 1, 1, kCodecOk, Rect(59, 79, 60, 80)},
      {40, 30, 10, 5, 31, 25, kCodecWindowOutside, Rect()},   // one pixel past the right
      {40, 30, 0, 0, 40, 31, kCodecWindowOutside, Rect()},
      {40, 30, -1, 0, 5, 5, kCodecWindowOutside, Rect()},
      {40, 30, 0, -1, 5, 5, kCodecWindowOutside, Rect()},
      // Ends beyond the int32 range: in 32 bits they would wrap into an "empty" window.
      {40, 30, INT32_MAX - 5, 0, 10, 5, kCodecWindowOutside, Rect()},
      {40, 30, 0, INT32_MAX, 5, INT32_MAX, kCodecWindowOutside, Rect()},
      {40, 30, INT32_MIN, 0, 10, 5, kCodecWindowOutside, Rect()},
      {0, 30, 0, 0, 0, 0, kCodecEmptyOutput, Rect()},
      {40, 0, 0, 0, 0, 0, kCodecEmptyOutput, Rect()},
      {-40, 30, 0, 0, 0, 0, kCodecEmptyOutput, Rect()},
  };
  Started s(GrayFile());
  for (const Row& row : rows) {
    VXLGDecodeParams p = Request(row.width, row.height);
    p.windowX = row.x;
    p.windowY = row.y;
    p.windowWidth = row.w;
    p.windowHeight = row.h;
    SCOPED_TRACE(::testing::Message() << row.x << "," << row.y << " " << row.w << "x" << row.h);
    ASSERT_EQ(s.Start(p), row.result);
    if (row.result != kCodecOk) continue;
    EXPECT_EQ(s.Context().request.output, Rect(0, 0, row.height, row.width));
    EXPECT_EQ(s.Context().request.window, row.window);
    EXPECT_EQ(p.deliveredX, 0);
    EXPECT_EQ(p.deliveredY, 0);
    EXPECT_EQ(p.deliveredWidth, row.window.Width());
    EXPECT_EQ(p.deliveredHeight, row.window.Height());
    EXPECT_EQ(p.fullWidth, row.window.Width());
    EXPECT_EQ(p.fullHeight, row.window.Height());
  }
}

TEST(StartDecode, ParsesMethodsFlagsAndTheExtraList) {
  struct Method {
    std::int32_t code;
    EnlargeMethod enlarge;
  } methods[] = {{0, EnlargeFractalTwoStep}, {15, EnlargeFractalActivity}, {16, EnlargeCubicFixed},
                 {32, EnlargeEdgeDirected}};
  Started s(GrayFile());
  for (const Method& m : methods) {
    VXLGDecodeParams p = Request(40, 30);
    p.scaleMethod = m.code;
    ASSERT_EQ(s.Start(p), kCodecOk);
    EXPECT_EQ(s.Context().request.enlarge, m.enlarge);
    EXPECT_EQ(s.Context().request.resample, ResampleCubic);
  }
  for (std::int32_t code : {1, 14, 17, 31, 33, -1, 0x10000}) {
    VXLGDecodeParams p = Request(40, 30);
    p.scaleMethod = code;
    EXPECT_EQ(s.Start(p), kCodecScaleMethod) << code;
  }

  const std::int32_t list[3] = {0x10000, static_cast<std::int32_t>(0xFFFF0002u), 5};
  VXLGDecodeParams p = Request(40, 30, 0x1110);  // C M Y K, planar
  p.extraCount = 0x70002;  // the low 16 bits: two channels
  p.extraList = list;
  p.partial = 0;
  p.bandMode = 2;
  ASSERT_EQ(s.Start(p), kCodecOk);
  const DecodeRequest& request = s.Context().request;
  EXPECT_EQ(request.extraCount, 2);
  EXPECT_EQ(request.extraList[0], 0);
  EXPECT_EQ(request.extraList[1], 2);
  EXPECT_EQ(request.reachableMode, 1);
  EXPECT_EQ(request.bandMode, 0);  // only 1 means bands
  EXPECT_EQ(request.layout.format, Cmyk8);
  EXPECT_EQ(request.layout.planar, 1);

  // Too many channels are refused before the caller's list is read: it has 3 entries only.
  p.extraCount = 200;
  EXPECT_EQ(s.Start(p), kCodecTooManyChannels);

  // A count field that is not 0 needs a list even when its low half is 0; that half decides.
  p.extraCount = 0x10000;
  p.extraList = nullptr;
  EXPECT_EQ(s.Start(p), kCodecNullPointer);
  p.extraList = list;
  p.bandMode = 1;
  p.partial = 1;
  ASSERT_EQ(s.Start(p), kCodecOk);
  EXPECT_EQ(s.Context().request.extraCount, 0);
  EXPECT_EQ(s.Context().request.extraList, nullptr);
  EXPECT_EQ(s.Context().request.bandMode, 1);
  EXPECT_EQ(s.Context().request.reachableMode, 0);
}

// The caller's table of an indexed request, in layout 2 with flag bytes.
struct CallerPalette {
  CallerPalette() {
    for (int k = 0; k < 3; ++k) pointers[k] = planes[k];
    for (int i = 0; i < 4; ++i) planes[0][i] = static_cast<std::uint8_t>(10 * i);
  }
  VXLGPaletteSpec Spec(std::uint32_t count = 4) {
    return VXLGPaletteSpec{count, 2, pointers, 1, 0, flags};
  }
  std::uint8_t planes[3][300] = {};
  std::uint8_t* pointers[3] = {};
  std::uint8_t flags[300] = {2, 2, 1, 0};
};

TEST(StartDecode, IndexedOutputTakesTheCallersTableAndOtherOutputsDropIt) {
  Started s(GrayFile());
  CallerPalette caller;
  VXLGDecodeParams indexed = Request(40, 30, 0x210D);
  indexed.palette = caller.Spec();
  ASSERT_EQ(s.Start(indexed), kCodecOk);
  DecodeContext& context = s.Context();
  ASSERT_EQ(context.palette.count, 4);
  EXPECT_EQ(context.palette.transparentIndex, 1);
  EXPECT_EQ(context.palette.entries[1], PaletteEntry(10, 0, 0, EntryFree));
  EXPECT_EQ(EntryFlag(context.palette.entries[3]), EntryExcluded);
  EXPECT_EQ(context.paletteData, static_cast<void*>(caller.pointers));
  EXPECT_EQ(context.paletteLayout, 2);
  EXPECT_EQ(s.recorder->preparedPaletteCount, 4);

  // The next decode of the same decoder asks for gray: the old table must not reach it.
  VXLGDecodeParams gray = Request(40, 30);
  ASSERT_EQ(s.Start(gray), kCodecOk);
  EXPECT_EQ(s.recorder->preparedPaletteCount, 0);
  EXPECT_EQ(context.palette.count, 0);
  EXPECT_EQ(context.paletteData, nullptr);
  ASSERT_EQ(s.Start(indexed), kCodecOk);
  ASSERT_EQ(VXLGEndDecode(s.decoder.handle), kCodecOk);
  ASSERT_EQ(s.Start(gray), kCodecOk);
  EXPECT_EQ(s.recorder->preparedPaletteCount, 0);

  // A table holds 1 to 256 colours.
  indexed.palette = caller.Spec(257);
  EXPECT_EQ(s.Start(indexed), kCodecPaletteProblem);
  indexed.palette = caller.Spec(256);
  EXPECT_EQ(s.Start(indexed), kCodecOk);
}

TEST(StartDecode, BytesNeededFollowTheProgressTable) {
  const WrittenFile& written = Written(GrayFile());
  const double size = static_cast<double>(written.bytes.size()), layer0 = written.layer0Length;
  Started s(GrayFile());
  // A lossless file reaches full scale one layer before its last.
  const double full = layer0 + written.layerFractions[written.layerCount - 2] * (size - layer0);
  std::uint32_t previous = 0;
  for (std::int32_t width : {40, 400, 30, 20, 10, 4}) {
    VXLGDecodeParams p = Request(width, width * 3 / 4);
    ASSERT_EQ(s.Start(p), kCodecOk);
    if (width >= 40) {
      EXPECT_NEAR(p.bytesNeeded, full, 2.0) << width;
    } else {
      EXPECT_LE(p.bytesNeeded, previous) << width;
      EXPECT_GE(p.bytesNeeded, written.layer0Length) << width;
    }
    previous = p.bytesNeeded;
  }
  EXPECT_LT(previous, full);
  // A file without a table says nothing.
  Started plain(IndexedFile());
  VXLGDecodeParams p = Request(10, 6);
  p.bytesNeeded = 99;
  ASSERT_EQ(plain.Start(p), kCodecOk);
  EXPECT_EQ(p.bytesNeeded, 0u);
}

TEST(StartDecode, BandModeReportsTheFirstBandMovedByTheCentringAndTheFullBand) {
  Started s(GrayFile());
  s.recorder->band = Rect(2, 0, 18, 32);
  s.recorder->centring = Point{3, 4};
  s.recorder->full = Rect(0, 0, 40, 48);
  VXLGDecodeParams p = Request(80, 60);
  p.bandMode = 1;
  ASSERT_EQ(s.Start(p), kCodecOk);
  EXPECT_EQ(p.deliveredX, 3);
  EXPECT_EQ(p.deliveredY, 6);
  EXPECT_EQ(p.deliveredWidth, 32);
  EXPECT_EQ(p.deliveredHeight, 16);
  EXPECT_EQ(p.fullWidth, 48);
  EXPECT_EQ(p.fullHeight, 40);
}

TEST(DecodeLifecycle, StepsNeedInputAndAStartSinceTheLastEndOrInput) {
  Decoder bare;
  void* planes[1] = {};
  std::int32_t strides[1] = {};
  VXLGDecodeStepParams step = NewBlock<VXLGDecodeStepParams>();
  step.planes = planes;
  step.strides = strides;
  EXPECT_EQ(VXLGDecodeStep(bare.handle, &step), kCodecOutOfOrder);

  Started s(GrayFile());
  EXPECT_EQ(s.Step(), kCodecRendererNotReady);
  VXLGDecodeParams p = Request(40, 30);
  ASSERT_EQ(s.Start(p), kCodecOk);
  EXPECT_EQ(s.Step(), kCodecOk);
  EXPECT_EQ(s.recorder->stepCalls, 1);
  step.planes = nullptr;
  EXPECT_EQ(VXLGDecodeStep(s.decoder.handle, &step), kCodecNullPointer);
  step.planes = planes;
  step.strides = nullptr;
  EXPECT_EQ(VXLGDecodeStep(s.decoder.handle, &step), kCodecNullPointer);

  // A refusal before anything is parsed leaves the decode going.
  VXLGDecodeParams wrongSize = p;
  wrongSize.size = 100;
  EXPECT_EQ(s.Start(wrongSize), kCodecBadSize);
  EXPECT_EQ(s.Step(), kCodecOk);
  EXPECT_EQ(s.recorder->stepCalls, 2);

  // A new start ends the image under way before it replaces the request.
  int ends = s.recorder->endCalls;
  ASSERT_EQ(s.Start(p), kCodecOk);
  EXPECT_EQ(s.recorder->endCalls, ends + 1);

  // End: no more steps until a new start; the decoder stays usable.
  ends = s.recorder->endCalls;
  ASSERT_EQ(VXLGEndDecode(s.decoder.handle), kCodecOk);
  EXPECT_EQ(s.recorder->endCalls, ends + 1);
  EXPECT_EQ(s.Step(), kCodecRendererNotReady);
  ASSERT_EQ(s.Start(p), kCodecOk);
  EXPECT_EQ(s.Step(), kCodecOk);

  // A start that fails while parsing has replaced part of the request: it must be started again.
  VXLGDecodeParams bad = p;
  bad.scaleMethod = 7;
  EXPECT_EQ(s.Start(bad), kCodecScaleMethod);
  EXPECT_EQ(s.Step(), kCodecRendererNotReady);
  EXPECT_EQ(VXLGEndDecode(s.decoder.handle), kCodecOk);
  ASSERT_EQ(s.Start(p), kCodecOk);
  EXPECT_EQ(s.Step(), kCodecOk);
}

TEST(DecodeLifecycle, NewInputEndsTheDecodeUnderWay) {
  Started s(SequenceFile());
  VXLGDecodeParams p = Request(24, 20, 0x2100);
  ASSERT_EQ(s.Start(p), kCodecOk);
  s.Context().currentImage = 2;  // as a composition under way leaves it
  const int ends = s.recorder->endCalls, inputs = s.recorder->inputCalls;
  ASSERT_EQ(s.decoder.Input(s.written.bytes, s.written.bytes.size()), kCodecOk);
  EXPECT_EQ(s.recorder->endCalls, ends + 1);
  EXPECT_EQ(s.recorder->inputCalls, inputs + 1);
  EXPECT_EQ(s.Context().currentImage, 0);
  EXPECT_EQ(s.Context().request.extraList, nullptr);
  EXPECT_EQ(s.Step(), kCodecRendererNotReady);
  ASSERT_EQ(s.Start(p), kCodecOk);
  EXPECT_EQ(s.Step(), kCodecOk);
  // The step machine was given the file once, at the first input.
  EXPECT_EQ(s.recorder->attachCalls, 1);
  EXPECT_EQ(s.recorder->file, &s.Context().file);
}

TEST(DecodeLifecycle, AFinishedDecodeReportsCompletionWithoutWork) {
  Started s(GrayFile());
  s.recorder->finishOnStep = true;
  VXLGDecodeParams p = Request(40, 30);
  ASSERT_EQ(s.Start(p), kCodecOk);
  ASSERT_EQ(s.Step(), kCodecOk);
  VXLGDecodeStepParams step = NewBlock<VXLGDecodeStepParams>();
  step.planes = s.planes;
  step.strides = s.strides;
  step.deliveredWidth = step.nextWidth = 7;
  ASSERT_EQ(VXLGDecodeStep(s.decoder.handle, &step), kCodecOk);
  EXPECT_EQ(step.percent, 100);
  EXPECT_EQ(step.deliveredWidth, 0);
  EXPECT_EQ(step.nextWidth, 0);
  EXPECT_EQ(s.recorder->stepCalls, 1);
  // A new start clears it.
  ASSERT_EQ(s.Start(p), kCodecOk);
  EXPECT_EQ(s.Context().finished, 0);
}

}  // namespace
}  // namespace ov::testing
