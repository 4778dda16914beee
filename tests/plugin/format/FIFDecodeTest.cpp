// Decoding FIF files into one buffer through the recording fxdec32: every size, crop and mode
// equal to fxdec32's own decode, odd crops decoded from the even column and row before them,
// the palettes of the indexed modes, refusals, failures of every ordinal, cancels, sizes past
// the block limit; the decoder context ended with 4 then 2 and nothing left behind on every
// way out.
#include <cstring>

#include "OvHomePage.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/fif/FIFUtil.h"
#include "plugin/format/host/PIUtil.h"
#include "tests/plugin/format/FifUnitTest.h"
#include "tests/plugin/format/NativeFiles.h"

namespace ov::format {
namespace {

constexpr std::int64_t kMinute = 600'000'000;
constexpr std::int64_t kSomeDay = 133'000'000'000'000'000;

// Fixture for the decode tests; the recording decoder's calls are read back after each
// DecodeFIFImage to check which ordinals ran and with what arguments.
class FIFDecodeTest : public FifUnitTest {
 protected:
  // A request over the stream in memory.
  FIFDecodeRequest Request(const FifBytes& stream, ModeKey mode) {
    // Value-initialised so every field not set below (output size, crop, progress, the image
    // pointers) starts at zero or null, which the tests take as "the stored size, no crop".
    FIFDecodeRequest r{};
    r.fileData = stream.data();
    // The size is narrowed to int32; the sample streams here are small enough to fit.
    r.dataSize = std::int32_t(stream.size());
    r.modeKey = mode;
    // The fixture's own array is handed over, so whatever the decode writes to the palette can be
    // compared against it after the call.
    r.palette = palette;
    return r;
  }
  // Ordinal 4 then 2 end the calls, and nothing made by the decode is left.
  void ExpectClosedAndClean(const FIFDecodeRequest& r, const std::string& name) {
    const std::vector<std::int32_t> ordinals = decoder->Ordinals();
    // Asserted first so that taking the last two ordinals below never reaches before the start of
    // the vector.
    ASSERT_GE(ordinals.size(), 2u) << name;
    EXPECT_EQ(std::vector<std::int32_t>(ordinals.end() - 2, ordinals.end()), (std::vector<std::int32_t>{4, 2})) << name;
    EXPECT_EQ(decoder->LiveHandles(), 0) << name;
    EXPECT_EQ(r.imageBlock, nullptr) << name;
    EXPECT_EQ(r.imageData, nullptr) << name;
    EXPECT_EQ(OwnBlocks(), 0) << name;
    EXPECT_EQ(services.Counters().liveBuffers, 0) << name;
  }
  // Copies the recorded calls into the member `calls` and scans them from the back, so the result
  // is the most recent call with that ordinal, or null if there was none. The pointer points into
  // `calls`, which the next LastCall refills.
  const RecordedCall* LastCall(std::int32_t ordinal) {
    calls = decoder->Calls();
    for (auto c = calls.rbegin(); c != calls.rend(); ++c)
      if (c->ordinal == ordinal) return &*c;
    return nullptr;
  }

  // 256 entries of three bytes each, filled per test before the request copies its address.
  std::uint8_t palette[768] = {};
  std::vector<RecordedCall> calls;
};

TEST_F(FIFDecodeTest, RgbAtEverySizeAndCropEqualsTheDecodersOwn) {
  const FifBytes& stream = FifSample("astronaut.png", 96, 80);
  struct Case {
    const char* name;
    std::int32_t width, height;  // output; 0: the stored size
    std::int32_t left, top, cropWidth, cropHeight;
    bool fourBytes;
    std::int32_t x, y, w, h;  // the rectangle asked of ordinal 14
  };
  // For an odd crop, the rectangle asked of ordinal 14 starts one column and one row earlier and
  // is one wider and taller, so its right and bottom edges stay put. For example, left 33 width 40
  // becomes 32 width 41, both ending at 73; the far corner 55+41 and 49+31 become 54+42 and 48+32,
  // ending at 96 and 80. Even crops pass through unchanged.
  const Case cases[] = {
      {"whole at the stored size", 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0},
      {"twice the size", 192, 160, 0, 0, 0, 0, false, 0, 0, 0, 0},
      {"half the size", 48, 40, 0, 0, 0, 0, false, 0, 0, 0, 0},
      {"four-byte pixels", 96, 80, 0, 0, 0, 0, true, 0, 0, 0, 0},
      {"an odd left and top", 96, 80, 33, 17, 40, 30, false, 32, 16, 41, 31},
      {"an odd crop to the far corner", 96, 80, 55, 49, 41, 31, false, 54, 48, 42, 32},
      {"an even crop at twice the size", 192, 160, 10, 20, 64, 48, false, 10, 20, 64, 48},
      {"an odd crop at twice the size", 192, 160, 101, 51, 64, 48, true, 100, 50, 65, 49},
  };
  for (const Case& c : cases) {
    decoder->Reset();
    FIFDecodeRequest r = Request(stream, kModeRgb);
    r.outputWidth = c.width;
    r.outputHeight = c.height;
    r.cropLeft = c.left;
    r.cropTop = c.top;
    r.cropWidth = c.cropWidth;
    r.cropHeight = c.cropHeight;
    r.fourBytePixels = c.fourBytes;
    DecodeFIFImage(&r);
    ASSERT_NE(r.imageData, nullptr) << c.name;
    // A zero output size stands for the stored 96 x 80, so the reference decode is made at that
    // size.
    const std::int32_t width = c.width ? c.width : 96, height = c.height ? c.height : 80;
    const std::vector<std::uint8_t> whole = ReferenceDecode(stream, width, height);
    ASSERT_EQ(whole.size(), std::size_t(width) * height * 3) << c.name;

    const RecordedCall* rect = LastCall(14);
    ASSERT_NE(rect, nullptr) << c.name;
    EXPECT_EQ(rect->args[2], c.x) << c.name;
    EXPECT_EQ(rect->args[3], c.y) << c.name;
    EXPECT_EQ(rect->args[4], c.w) << c.name;
    EXPECT_EQ(rect->args[5], c.h) << c.name;
    const RecordedCall* layout = LastCall(13);
    ASSERT_NE(layout, nullptr) << c.name;
    // The layout value for four-byte pixels differs from the one for three-byte pixels.
    EXPECT_EQ(layout->args[1], c.fourBytes ? 5 : 1) << c.name;

    // What the host is handed: the crop's first pixel on, rows of the buffer's length.
    const std::int32_t pixelBytes = c.fourBytes ? 4 : 3;
    const bool crop = c.cropWidth > 0;
    const std::int32_t left = crop ? c.left : 0, top = crop ? c.top : 0;
    const std::int32_t shownWidth = crop ? c.cropWidth : width, shownHeight = crop ? c.cropHeight : height;
    // With a crop the buffer is only as wide as the rectangle asked of the decoder; for the odd
    // left and top that is 41 * 3 = 123 bytes per row.
    EXPECT_EQ(r.rowBytes, (crop ? c.w : width) * pixelBytes) << c.name;
    const auto* shown = static_cast<const std::uint8_t*>(r.imageData) + FIFCropOffset(left, top, pixelBytes, r.rowBytes);
    int wrong = 0;
    for (std::int32_t y = 0; y < shownHeight; ++y)
      for (std::int32_t x = 0; x < shownWidth; ++x) {
        // A four-byte pixel keeps its colour in bytes 1 to 3, so the first byte is skipped and
        // three bytes are compared.
        const std::uint8_t* got = shown + std::size_t(y) * r.rowBytes + std::size_t(x) * pixelBytes + (c.fourBytes ? 1 : 0);
        // The reference is always three bytes per pixel over the whole output, so the crop's pixel
        // is found at its position in the full image.
        const std::uint8_t* want = whole.data() + (std::size_t(top + y) * width + left + x) * 3;
        if (std::memcmp(got, want, 3) != 0) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.name;
    // The caller owns the returned block; once it is freed, no block or decoder handle may remain.
    FreeMemoryBlock(r.imageBlock);
    EXPECT_EQ(OwnBlocks(), 0) << c.name;
    EXPECT_EQ(decoder->LiveHandles(), 0) << c.name;
  }
}

TEST_F(FIFDecodeTest, IndexedModesUseTheGivenPaletteOrTheOneTheDecoderChose) {
  const FifBytes& stream = FifSample("chelsea.png", 80, 64);
  // A palette of our own for the fixed modes: a 6 x 6 x 6 cube, then grays.
  std::uint8_t given[768];
  for (int i = 0; i < 256; ++i) {
    const bool cube = i < 216;
    // Cube entries split i into three base-6 digits scaled by 51 (i = 215 gives 255, 255, 255).
    // Gray entries step by 6 from i = 216, so the last, i = 255, is 234.
    given[3 * i] = std::uint8_t(cube ? (i / 36) * 51 : (i - 216) * 6);
    given[3 * i + 1] = std::uint8_t(cube ? (i / 6 % 6) * 51 : (i - 216) * 6);
    given[3 * i + 2] = std::uint8_t(cube ? (i % 6) * 51 : (i - 216) * 6);
  }
  struct Case {
    const char* name;
    ModeKey mode;
    std::uint8_t flag;
  };
  const Case cases[] = {
      {"system", kModeIndexedSystem, 1},
      {"custom", kModeIndexedCustom, 1},
      {"optimal", kModeIndexedOptimal, 2},
  };
  for (const Case& c : cases) {
    decoder->Reset();
    // Restored for each case, because the optimal mode writes its own entries into the fixture's
    // palette.
    std::memcpy(palette, given, sizeof palette);
    FIFDecodeRequest r = Request(stream, c.mode);
    r.outputWidth = 120;
    r.outputHeight = 96;
    DecodeFIFImage(&r);
    std::uint8_t expectedPalette[768];
    std::memcpy(expectedPalette, given, sizeof expectedPalette);
    // The reference decode gets the same starting palette and flag, and updates expectedPalette
    // the same way the decoder should.
    const std::vector<std::uint8_t> indices = ReferenceDecode(stream, 120, 96, expectedPalette, c.flag);
    ASSERT_EQ(indices.size(), 120u * 96u) << c.name;
    EXPECT_EQ(std::memcmp(r.imageData, indices.data(), indices.size()), 0) << c.name;
    EXPECT_EQ(std::memcmp(palette, expectedPalette, sizeof palette), 0) << c.name;
    // Fixed entries come back as given; chosen ones are the image's own.
    EXPECT_EQ(std::memcmp(palette, given, sizeof palette) == 0, c.flag == 1) << c.name;
    // One index byte per pixel, so a row is as many bytes as the output width.
    EXPECT_EQ(r.rowBytes, 120) << c.name;

    const RecordedCall* layout = LastCall(13);
    const RecordedCall* order = LastCall(20);
    const RecordedCall* entries = LastCall(24);
    ASSERT_TRUE(layout && order && entries) << c.name;
    // The same layout and channel order are expected for all three indexed modes; only the palette
    // flag passed to ordinal 24 varies.
    EXPECT_EQ(std::vector<std::int64_t>(layout->args + 1, layout->args + 6), (std::vector<std::int64_t>{10, 4, 4, 4, 0}))
        << c.name;
    EXPECT_EQ(std::vector<std::int64_t>(order->args + 1, order->args + 5), (std::vector<std::int64_t>{1, 2, 3, 4}))
        << c.name;
    EXPECT_EQ(entries->args[3], 256) << c.name;
    EXPECT_EQ(entries->args[4], c.flag) << c.name;
    EXPECT_NE(LastCall(23), nullptr) << c.name;
    FreeMemoryBlock(r.imageBlock);
  }
}

TEST_F(FIFDecodeTest, ModesWithoutAFifLayoutAreRefusedBeforeAnyDecode) {
  const FifBytes& stream = FifSample("coins.png", 32, 32);
  // Includes a key that names no mode at all, which is refused the same way.
  for (ModeKey mode : {kModeGray, kModeCmyk, kModeLab, kModeDuotone, kModeMultichannel, Key("abcd")}) {
    robot.Clear();
    decoder->Reset();
    FIFDecodeRequest r = Request(stream, mode);
    const Thrown t = Failure([&] { DecodeFIFImage(&r); });
    EXPECT_EQ(t.code, -18006);
    EXPECT_EQ(t.unit, "FIFUtil");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Orvanta Message:\n\nFailed because an output color mode was "
                                                   "specified which was invalid for the color mode of the file. (-18006)"});
    // No ordinal was recorded, so the refusal comes before any decoder is made.
    EXPECT_TRUE(decoder->Calls().empty());
    EXPECT_EQ(r.imageData, nullptr);
  }
}

TEST_F(FIFDecodeTest, AFailureOfAnyOrdinalEndsTheContextAndFreesTheImage) {
  const FifBytes& stream = FifSample("brick.png", 48, 48);
  struct Case {
    std::int32_t ordinal;
    ModeKey mode;
    std::int32_t line;
  };
  // Each ordinal is paired with a mode whose path reaches it: 20, 24 and 23 only occur on the
  // indexed paths. The line is where the failure is raised.
  const Case cases[] = {
      {3, kModeRgb, 283},           {9, kModeRgb, 159},           {11, kModeRgb, 347},
      {13, kModeRgb, 337},          {17, kModeRgb, 272},          {14, kModeRgb, 78},
      {20, kModeIndexedSystem, 262}, {24, kModeIndexedCustom, 305}, {23, kModeIndexedOptimal, 169},
      {4, kModeRgb, 45},            {2, kModeRgb, 63},
  };
  for (const Case& c : cases) {
    const std::string name = "ordinal " + std::to_string(c.ordinal);
    robot.Clear();
    decoder->Reset();
    // The injected -54 surfaces as -8054 from VX6Glue.
    decoder->Inject(c.ordinal, -54);
    FIFDecodeRequest r = Request(stream, c.mode);
    // A progress procedure is set, so the progress ordinal is called too and can be injected.
    r.progress = DecodeProgressProc;
    const Thrown t = Failure([&] { DecodeFIFImage(&r); });
    EXPECT_EQ(t.code, -8054) << name;
    EXPECT_EQ(t.unit, "VX6Glue") << name;
    EXPECT_EQ(t.line, c.line) << name;
    EXPECT_EQ(Messages(), std::vector<std::string>{"Orvanta Message:\n\nFailed because of a problem with the program. (-8054)"})
        << name;
    // When ordinal 2 itself fails the decode cannot end its context; the test ends it through
    // Destroy, using the handle recorded in the first call's arguments, and then expects no live
    // handles.
    if (c.ordinal == 2) {
      // The context that failed to end stays the decoder's: asked once, after 4.
      const std::vector<RecordedCall> made = decoder->Calls();
      EXPECT_EQ(made.back().ordinal, 2) << name;
      EXPECT_EQ(made[made.size() - 2].ordinal, 4) << name;
      decoder->Reset();
      Decoder().Destroy()(std::int32_t(made.front().args[1]));
      EXPECT_EQ(decoder->LiveHandles(), 0) << name;
      continue;
    }
    ExpectClosedAndClean(r, name);
  }
  // A decoder that cannot be made has nothing to end.
  robot.Clear();
  decoder->Reset();
  // If ordinal 1 fails, that is the only call made: there is no context to end with 4 and 2.
  decoder->Inject(1, -56);
  FIFDecodeRequest r = Request(stream, kModeRgb);
  EXPECT_EQ(Failure([&] { DecodeFIFImage(&r); }).line, 234);
  EXPECT_EQ(decoder->Ordinals(), std::vector<std::int32_t>{1});
}

TEST_F(FIFDecodeTest, ACancelEndsSilentlyUnlessTheReadHasRunEightMinutes) {
  const FifBytes& stream = FifSample("camera.png", 64, 48);
  struct Case {
    const char* name;
    // The clock is set before BeginReadContinue and moved forward by this much just before the
    // decode.
    std::int64_t elapsed;  // since the read continue began
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"at once", 0, {}},
      {"after nine minutes", 9 * kMinute,
       {"User Abort.\n\nNOTE:\n\nIf it takes too long to open and scale, see 'Windows Virtual Memory Notes' in "
        "Frequently Asked Questions at " OV_HOME_PAGE_URL}},
  };
  for (const Case& c : cases) {
    robot.Clear();
    decoder->Reset();
    decoder->CancelDecodes(true);
    services.progress.clear();
    host::KernelSeams::SetClock(kSomeDay);
    BeginReadContinue();
    host::KernelSeams::SetClock(kSomeDay + c.elapsed);
    FIFDecodeRequest r = Request(stream, kModeRgb);
    r.progress = DecodeProgressProc;
    const Thrown t = Failure([&] { DecodeFIFImage(&r); });
    // Cleared after each case so the next one starts its own timing.
    ClearReadContinue();
    EXPECT_EQ(t.code, -128) << c.name;
    EXPECT_EQ(t.unit, "FIFUtil") << c.name;
    EXPECT_EQ(t.line, 196) << c.name;
    EXPECT_EQ(Messages(), c.messages) << c.name;  // never the decoder's -8002
    EXPECT_FALSE(services.progress.empty()) << c.name;  // the host heard the decoder's progress
    const RecordedCall* progress = LastCall(17);
    ASSERT_NE(progress, nullptr) << c.name;
    // The progress call is checked for the argument value it passes.
    EXPECT_EQ(progress->args[2], 2) << c.name;
    ExpectClosedAndClean(r, c.name);
  }
}

TEST_F(FIFDecodeTest, AnImagePastTheBlockLimitIsRefusedBeforeAnyAllocation) {
  const FifBytes& stream = FifSample("coins.png", 32, 32);
  struct Case {
    const char* name;
    ModeKey mode;
    std::int32_t width, height, cropWidth, cropHeight;
  };
  // Each case is far past int32 range in bytes: 30000 * 30000 * 3, 50000 * 50000 * 1, and a crop
  // of 39999 * 20000 * 3, close to 2.4 billion.
  const Case cases[] = {
      {"RGB", kModeRgb, 30000, 30000, 0, 0},
      {"indexed", kModeIndexedOptimal, 50000, 50000, 0, 0},
      {"a crop", kModeRgb, 40000, 40000, 39999, 20000},
  };
  for (const Case& c : cases) {
    robot.Clear();
    decoder->Reset();
    // Resets the allocation meter so that attempts count from zero for this case.
    host::KernelSeams::ResetLimits();
    // Baseline count, so the check below shows that this decode made no host buffer.
    const std::int64_t buffers = services.Counters().bufferAllocations;
    FIFDecodeRequest r = Request(stream, c.mode);
    r.outputWidth = c.width;
    r.outputHeight = c.height;
    r.cropWidth = c.cropWidth;
    r.cropHeight = c.cropHeight;
    const Thrown t = Failure([&] { DecodeFIFImage(&r); });
    EXPECT_EQ(t.code, -108) << c.name;
    EXPECT_EQ(t.unit, "FIFUtil") << c.name;
    EXPECT_EQ(t.line, 358) << c.name;
    EXPECT_EQ(host::KernelSeams::Meter().attempts, 0) << c.name;
    EXPECT_EQ(services.Counters().bufferAllocations, buffers) << c.name;
    // No rectangle was asked of the decoder, so the refusal comes before decoding starts.
    EXPECT_EQ(LastCall(14), nullptr) << c.name;
    ExpectClosedAndClean(r, c.name);
  }
}

TEST_F(FIFDecodeTest, WithoutFileDataTheDataForkIsCheckedAndRead) {
  const FifBytes& stream = FifSample("coins.png", 40, 24);
  DataForks forks{"fif-decode"};
  struct Case {
    const char* name;
    FifBytes bytes;
    std::int16_t code;
  };
  FifBytes newer = stream;
  // Raising the version byte makes the file read as newer than the decoder supports.
  newer[3] = 2;
  const Case cases[] = {
      {"a FIF file", stream, 0},
      {"a newer one", newer, -8504},
      {"not FIF", FifBytes(200, 'x'), -30501},
  };
  int n = 0;
  for (const Case& c : cases) {
    robot.Clear();
    decoder->Reset();
    // The request is built over the stream, but fileData is then nulled so the decode has to go to
    // the data fork.
    FIFDecodeRequest r = Request(stream, kModeRgb);
    r.fileData = nullptr;
    // A new file name per case keeps the forks from colliding.
    r.dataFork = forks.Open(L"fork" + std::to_wstring(n++) + L".fif", c.bytes);
    const Thrown t = Failure([&] { DecodeFIFImage(&r); });
    EXPECT_EQ(t.code, c.code) << c.name;
    EXPECT_EQ(Messages().size(), c.code != 0 ? 1u : 0u) << c.name;
    if (c.code == 0) {
      // A zero size asks for the stored 40 x 24, three bytes per pixel, matching the length
      // compared.
      EXPECT_EQ(std::memcmp(r.imageData, ReferenceDecode(stream, 0, 0).data(), 40 * 24 * 3), 0) << c.name;
      FreeMemoryBlock(r.imageBlock);
      r.imageBlock = nullptr;
      r.imageData = nullptr;
    }
    EXPECT_EQ(OwnBlocks(), 0) << c.name;  // the file's block went with the decode
  }
}

}  // namespace
}  // namespace ov::format
