// The whole-image read: what it asks of the codec for each mode key, crop and size, the
// buffer it lays the image in, the chunks it hands out, and that a cancel or a failure
// leaves nothing behind. A stand-in renders a known pattern, so that where the bytes land
// can be checked; the codec itself checks every request.
#include <cstring>

#include "codec/engine/PixelFormatCode.h"
#include "plugin/format/codec/VXLGUtil.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/windows/MemoryBlock.h"
#include "tests/plugin/format/NativeFiles.h"
#include "tests/plugin/format/PluginUnitTest.h"
#include "tests/plugin/format/StandInRenderer.h"

namespace ov::format {
namespace {

using ov::testing::OneImageFile;
using ov::testing::TestFile;

const std::string kOpening = "Orvanta Message:\n\nFailed because ";

// The three planes of a host's colour tables.
struct HostTables {
  HostTables() {
    for (int i = 0; i < 256; ++i) {
      red[i] = std::uint8_t(i);
      green[i] = std::uint8_t(255 - i);
      blue[i] = std::uint8_t(i ^ 0x55);
    }
  }
  std::uint8_t red[256], green[256], blue[256];
  // Pointers into this object's own arrays; a copy of the struct would still point at the
  // original.
  std::uint8_t* planes[3] = {red, green, blue};
};

int g_progressCalls = 0;
int g_cancelAtCall = 0;
// Returns true, meaning cancel, exactly on the call numbered g_cancelAtCall. The count starts at
// 1, so 0 never cancels.
bool Progress(std::int32_t) { return ++g_progressCalls == g_cancelAtCall; }

class VXLGReadImageTest : public PluginUnitTest {
 protected:
  void SetUp() override {
    PluginUnitTest::SetUp();
    // Reset for each test, since the progress procedure reads these globals.
    g_progressCalls = 0;
    g_cancelAtCall = 0;
  }
  void TearDown() override {
    StandInRenderer::Remove();
    PluginUnitTest::TearDown();
  }
  // A request over the file's bytes in memory, everything else at its default.
  VXLGReadRequest Request(const VxlBytes& bytes, ModeKey key) {
    VXLGReadRequest r{};
    r.fileData = bytes.data();
    r.dataSize = std::int32_t(bytes.size());
    r.modeKey = key;
    r.scaleMethod = kScaleTurbo;
    // The host's tables serve as the palette source for the indexed modes.
    r.palette = tables.planes;
    return r;
  }
  // The image of a finished read against the stand-in's pattern: rows of width x bytes
  // per pixel, row bytes apart.
  static void ExpectPattern(const VXLGReadRequest& r, std::int32_t width, std::int32_t height, const char* name) {
    const auto* data = static_cast<const std::uint8_t*>(r.imageData);
    const std::int64_t rowLength = std::int64_t{width} * r.bytesPerPixel;
    std::int64_t wrong = 0;
    for (std::int64_t y = 0; y < height; ++y)
      for (std::int64_t x = 0; x < rowLength; ++x) wrong += data[y * r.rowBytes + x] != PatternByte(x, y);
    EXPECT_EQ(wrong, 0) << name;
  }
  void Release(VXLGReadRequest& r) {
    // Frees everything a successful read hands out: the image block and both chunk handles.
    FreeMemoryBlock(r.imageBlock);
    DisposeHostHandle(r.imageResources);
    DisposeHostHandle(r.iccProfile);
  }
  void ExpectNothingLeft(const char* name) {
    EXPECT_EQ(OwnBlocks(), 0) << name;
    // The host's buffers and handles must be back to zero, as well as the plugin's own blocks.
    EXPECT_EQ(services.Counters().liveBuffers, 0) << name;
    EXPECT_EQ(services.Counters().liveHandles, 0) << name;
  }

  HostTables tables;
  DataForks forks{"format-read-image"};
};

TEST_F(VXLGReadImageTest, EachModeKeyDecodesToItsFormatAndPixelSize) {
  // The image has two extra channels; every pixel carries them after its colour bytes.
  const VxlBytes bytes = WriteNative(OneImageFile(ModelRgb, 24, 16, 2, 9));
  struct Case {
    const char* name;
    ModeKey key;
    bool fourBytePixels;
    std::uint32_t code;  // the codec's pixel format
    std::int32_t colourBytes;
    int palette;  // 0 none, 1 fixed entries from the host's tables, 2 entries to be computed
  };
  // Multichannel has no colour bytes, so its pixels hold only the two extra channels: 2 bytes.
  const Case cases[] = {
      {"RGB", kModeRgb, false, 0x2100, 3, 0},
      {"RGB in four bytes", kModeRgb, true, 0x2106, 4, 0},
      {"optimal palette", kModeIndexedOptimal, false, 0x210D, 1, 2},
      {"system palette", kModeIndexedSystem, false, 0x210D, 1, 1},
      {"custom palette", kModeIndexedCustom, false, 0x210D, 1, 1},
      {"gray", kModeGray, false, 0x210E, 1, 0},
      {"duotone", kModeDuotone, false, 0x210E, 1, 0},
      {"CMYK", kModeCmyk, false, 0x2110, 4, 0},
      {"Lab", kModeLab, false, 0x2112, 3, 0},
      {"multichannel", kModeMultichannel, false, 0x2111, 0, 0},
  };
  for (const Case& c : cases) {
    StandInRenderer::Install({});
    VXLGReadRequest r = Request(bytes, c.key);
    r.fourBytePixels = c.fourBytePixels;
    ReadVXLGImage(&r);
    const StandInLog& log = StandInRenderer::Log();
    ParsedPixelFormat parsed;
    ASSERT_EQ(ParsePixelFormat(c.code, &parsed), 0) << c.name;
    EXPECT_EQ(log.format, parsed.format) << c.name;
    // Both extra channels are asked for by index.
    EXPECT_EQ(log.extras, (std::vector<std::uint16_t>{0, 1})) << c.name;
    // For example, RGB gives 3 + 2 = 5 bytes per pixel and rows of 24 × 5 = 120 bytes.
    EXPECT_EQ(r.bytesPerPixel, c.colourBytes + 2) << c.name;
    EXPECT_EQ(r.rowBytes, 24 * (c.colourBytes + 2)) << c.name;
    // An indexed mode passes a 256-entry palette, and the other modes pass none.
    ASSERT_EQ(log.palette.size(), c.palette != 0 ? 256u : 0u) << c.name;
    for (std::size_t i = 0; i < log.palette.size(); ++i) {
      const std::uint32_t e = log.palette[i];
      if (c.palette == 2) {
        // The optimal palette leaves every entry free for the codec to compute.
        ASSERT_EQ(EntryFlag(e), EntryFree) << c.name << " " << i;
      } else {
        // The system and custom palettes copy the host's tables entry by entry.
        ASSERT_EQ(e, PaletteEntry(tables.red[i], tables.green[i], tables.blue[i])) << c.name << " " << i;
      }
    }
    ExpectPattern(r, 24, 16, c.name);
    EXPECT_EQ(log.openDecoders, 1) << c.name;
    EXPECT_EQ(log.ends, 2) << c.name;  // the decode was ended, then the decoder closed
    Release(r);
    ExpectNothingLeft(c.name);
  }
  EXPECT_TRUE(robot.seen().empty());
}

TEST_F(VXLGReadImageTest, SizesAndCropsChooseTheOutputAndTheBuffer) {
  const VxlBytes bytes = WriteNative(OneImageFile(ModelGray8, 40, 30, 0, 5));
  struct Case {
    const char* name;
    std::int32_t outputWidth, outputHeight;
    std::int32_t cropX, cropY, cropWidth, cropHeight;
    Rect output, window;  // top, left, bottom, right as the codec took them
    std::int32_t bufferWidth, bufferHeight;
  };
  // A zero crop width or a negative crop height means no crop. A crop of 33 × 21 at (10, 6) gives
  // the window top 6, left 10, bottom 6 + 21 = 27 and right 10 + 33 = 43, and the buffer takes the
  // crop's size.
  const Case cases[] = {
      {"the file's size", 0, 0, 0, 0, 0, 0, Rect(0, 0, 30, 40), Rect(0, 0, 30, 40), 40, 30},
      {"one side 0 is the file's size", 80, 0, 0, 0, 0, 0, Rect(0, 0, 30, 40), Rect(0, 0, 30, 40), 40, 30},
      {"enlarged, crop width 0: everything", 80, 60, 5, 5, 0, 20, Rect(0, 0, 60, 80), Rect(0, 0, 60, 80), 80, 60},
      {"crop height below 0: everything", 80, 60, 5, 5, 20, -1, Rect(0, 0, 60, 80), Rect(0, 0, 60, 80), 80, 60},
      {"a crop of the enlarged image", 80, 60, 10, 6, 33, 21, Rect(0, 0, 60, 80), Rect(6, 10, 27, 43), 33, 21},
  };
  for (const Case& c : cases) {
    StandInRenderer::Install({});
    VXLGReadRequest r = Request(bytes, kModeGray);
    r.outputWidth = c.outputWidth;
    r.outputHeight = c.outputHeight;
    r.cropX = c.cropX;
    r.cropY = c.cropY;
    r.cropWidth = c.cropWidth;
    r.cropHeight = c.cropHeight;
    ReadVXLGImage(&r);
    EXPECT_EQ(StandInRenderer::Log().output, c.output) << c.name;
    EXPECT_EQ(StandInRenderer::Log().window, c.window) << c.name;
    // Gray with no extra channels has one byte per pixel, so the row bytes equal the buffer width.
    EXPECT_EQ(r.rowBytes, c.bufferWidth) << c.name;
    ExpectPattern(r, c.bufferWidth, c.bufferHeight, c.name);
    Release(r);
    ExpectNothingLeft(c.name);
  }
}

TEST_F(VXLGReadImageTest, EveryExtraChannelOfTheImageIsAskedFor) {
  // More extra channels than the host's 16 channels: the list must still name each.
  const VxlBytes bytes = WriteNative(OneImageFile(ModelGray8, 8, 8, 20, 6));
  StandInRenderer::Install({});
  VXLGReadRequest r = Request(bytes, kModeGray);
  ReadVXLGImage(&r);
  std::vector<std::uint16_t> all(20);
  for (std::uint16_t i = 0; i < 20; ++i) all[i] = i;
  EXPECT_EQ(StandInRenderer::Log().extras, all);
  // One gray byte plus twenty extra channels gives 21 bytes per pixel.
  EXPECT_EQ(r.bytesPerPixel, 21);
  Release(r);
}

TEST_F(VXLGReadImageTest, StepsInSixesWithAProgressProcedureAndAtOnceWithout) {
  const VxlBytes bytes = WriteNative(OneImageFile(ModelGray8, 16, 16));
  StandInRenderer::Install({5});
  VXLGReadRequest r = Request(bytes, kModeGray);
  r.progress = Progress;
  ReadVXLGImage(&r);
  // With a progress procedure, each step is mode 1 and is followed by one progress call: five
  // steps, five calls.
  EXPECT_EQ(StandInRenderer::Log().stepModes, std::vector<std::int32_t>(5, 1));
  EXPECT_EQ(g_progressCalls, 5);
  // Every step gets the start of the image and a stride of 16, one byte per pixel of gray.
  for (void* plane : StandInRenderer::Log().planes) EXPECT_EQ(plane, r.imageData);
  for (std::int32_t stride : StandInRenderer::Log().strides) EXPECT_EQ(stride, 16);
  Release(r);

  StandInRenderer::Install({1});
  // A fresh request without a progress procedure takes the image in a single mode-2 step.
  r = Request(bytes, kModeGray);
  ReadVXLGImage(&r);
  EXPECT_EQ(StandInRenderer::Log().stepModes, std::vector<std::int32_t>{2});
  Release(r);

  // A decoder that finishes without saying what it delivered still ends the read.
  StandInRenderer::Install({2, 0, kCodecOk, false});
  r = Request(bytes, kModeGray);
  ReadVXLGImage(&r);
  // Its second step finished; the codec's answer to a third, that nothing is left, ends it.
  EXPECT_EQ(StandInRenderer::Log().stepModes.size(), 2u);
  ExpectPattern(r, 16, 16, "finished without a delivered rectangle");
  Release(r);
  ExpectNothingLeft("steps");
}

TEST_F(VXLGReadImageTest, HandsTheChunksOutAsHostHandles) {
  TestFile file = OneImageFile(ModelGray8, 16, 16);
  file.chunks = {Chunk(0x69434370, NoiseBytes(11, 3)), Chunk(0x3842494D, NoiseBytes(37, 4))};
  const VxlBytes bytes = WriteNative(file);
  for (bool copy : {true, false}) {
    StandInRenderer::Install({});
    VXLGReadRequest r = Request(bytes, kModeGray);
    r.copyChunks = copy;
    ReadVXLGImage(&r);
    if (copy) {
      // When copied, each chunk becomes a host handle holding exactly its bytes, with its size
      // beside it.
      EXPECT_EQ(r.imageResourcesSize, 37);
      EXPECT_EQ(services.HandleBytes(r.imageResources), NoiseBytes(37, 4));
      EXPECT_EQ(r.iccProfileSize, 11);
      EXPECT_EQ(services.HandleBytes(r.iccProfile), NoiseBytes(11, 3));
    } else {
      // When not copied, no handle is created at all.
      EXPECT_EQ(r.imageResources, nullptr);
      EXPECT_EQ(r.iccProfile, nullptr);
      EXPECT_EQ(services.Counters().liveHandles, 0);
    }
    Release(r);
    ExpectNothingLeft(copy ? "copied" : "not copied");
  }
}

TEST_F(VXLGReadImageTest, ACancelOrAFailureLeavesNothingBehind) {
  TestFile file = OneImageFile(ModelRgb, 16, 16, 1);
  file.chunks = {Chunk(0x3842494D, NoiseBytes(11, 4)), Chunk(0x69434370, NoiseBytes(37, 3))};
  const VxlBytes bytes = WriteNative(file);
  const std::string kRam = kOpening + "there is not enough RAM available. (-108)";
  struct Case {
    const char* name;
    StandInPlan plan;
    int cancelAtCall;
    std::int32_t handleCap;  // the host's handles
    ModeKey key;
    std::int32_t outputWidth, outputHeight;
    std::int16_t code;
    std::string unit;
    std::int32_t line;
    std::vector<std::string> messages;
  };
  // A cancel throws -128 without a message. A decoder failure is thrown from the decode-step
  // wrapper. For scale: 30000 × 30000 pixels at 4 bytes each is 3.6 billion bytes, and a row of
  // 600,000,000 pixels is 2.4 billion bytes. A negative width fails like the oversized row.
  const Case cases[] = {
      {"cancelled", {4}, 2, INT32_MAX, kModeRgb, 0, 0, -128, "VXLGUtil", 304, {}},
      {"cancelled at the last step", {4}, 4, INT32_MAX, kModeRgb, 0, 0, -128, "VXLGUtil", 304, {}},
      {"the decoder fails", {4, 2, -18005}, 0, INT32_MAX, kModeRgb, 0, 0, -18005, "VXLGGlue", 36,
       {kOpening + "of a problem with the image encoder/decoder. (-18005)"}},
      {"no handle for the profile, after the resources", {}, 0, 20, kModeRgb, 0, 0, -108, "PIUtil", 159, {kRam}},
      {"a mode key that is none of the nine", {}, 0, INT32_MAX, Key("ov2x"), 0, 0, -30501, "VXLGUtil", 215,
       {kOpening + "of a problem with the program. (-30501)"}},
      {"an image past the block limit", {}, 0, INT32_MAX, kModeRgb, 30000, 30000, -108, "PIUtil", 230, {kRam}},
      {"a row past the block limit", {}, 0, INT32_MAX, kModeRgb, 600000000, 1, -108, "VXLGUtil", 226, {kRam}},
      {"a negative output width", {}, 0, INT32_MAX, kModeRgb, -5, 16, -108, "VXLGUtil", 226, {kRam}},
  };
  for (const Case& c : cases) {
    robot.Clear();
    StandInRenderer::Install(c.plan);
    g_progressCalls = 0;
    g_cancelAtCall = c.cancelAtCall;
    // The cap is lifted right after the call, so the checks and Release can create handles.
    services.faults.handleCap = c.handleCap;
    VXLGReadRequest r = Request(bytes, c.key);
    r.copyChunks = 1;
    r.progress = Progress;
    r.outputWidth = c.outputWidth;
    r.outputHeight = c.outputHeight;
    const Thrown t = Failure([&] { ReadVXLGImage(&r); });
    services.faults.handleCap = INT32_MAX;
    EXPECT_EQ(t.code, c.code) << c.name;
    EXPECT_EQ(t.unit, c.unit) << c.name;
    EXPECT_EQ(t.line, c.line) << c.name;
    EXPECT_EQ(Messages(), c.messages) << c.name;
    // Every output of the request is reset on failure, so the caller has nothing to free.
    EXPECT_EQ(r.imageData, nullptr) << c.name;
    EXPECT_EQ(r.imageBlock, nullptr) << c.name;
    EXPECT_EQ(r.imageResources, nullptr) << c.name;
    EXPECT_EQ(r.imageResourcesSize, 0) << c.name;
    EXPECT_EQ(r.iccProfile, nullptr) << c.name;
    EXPECT_EQ(r.iccProfileSize, 0) << c.name;
    // A decode that began was ended before its decoder was closed.
    const StandInLog& log = StandInRenderer::Log();
    // Each open decoder adds one end when it is closed, and each prepared decode adds one when it
    // is ended. The successful read above logs 2.
    EXPECT_EQ(log.ends, log.openDecoders + log.prepares) << c.name;
    ExpectNothingLeft(c.name);
  }
}

TEST_F(VXLGReadImageTest, ReadsTheDataForkWhenGivenNoBytes) {
  const VxlBytes bytes = WriteNative(OneImageFile(ModelGray8, 16, 16));
  struct Case {
    const char* name;
    VxlBytes bytes;
    std::int16_t code;
    std::int32_t line;
  };
  const Case cases[] = {
      {"native", bytes, 0, 0},
      {"not native", VxlBytes(64, 'x'), -30501, 626},
  };
  int n = 0;
  for (const Case& c : cases) {
    robot.Clear();
    StandInRenderer::Install({});
    VXLGReadRequest r = Request(bytes, kModeGray);
    // With no bytes in memory, the read falls back to the data fork.
    r.fileData = nullptr;
    r.dataSize = 0;
    r.dataFork = forks.Open(L"fork" + std::to_wstring(n++) + L".vxl", c.bytes);
    const Thrown t = Failure([&] { ReadVXLGImage(&r); });
    EXPECT_EQ(t.code, c.code) << c.name;
    EXPECT_EQ(t.line, c.line) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(StandInRenderer::Log().prepares, 1) << c.name;
      ExpectPattern(r, 16, 16, c.name);
      Release(r);
    } else {
      // A fork that is not native fails with exactly one message.
      EXPECT_EQ(robot.seen().size(), 1u) << c.name;
    }
    ExpectNothingLeft(c.name);  // the file's block is freed either way
  }
}

TEST_F(VXLGReadImageTest, DecodesIntoTheCallersOwnBuffer) {
  const VxlBytes bytes = WriteNative(OneImageFile(ModelGray8, 16, 12, 1));
  // Gray with one extra channel needs 32 bytes per row, so a row of 40 leaves 8 bytes of padding.
  std::vector<std::uint8_t> own(40 * 12, 0xEE);
  for (bool fails : {false, true}) {
    // This plan makes a step fail, which the read throws as -18005.
    StandInRenderer::Install(fails ? StandInPlan{3, 2} : StandInPlan{});
    VXLGReadRequest r = Request(bytes, kModeGray);
    r.imageData = own.data();
    r.rowBytes = 40;
    const Thrown t = Failure([&] { ReadVXLGImage(&r); });
    EXPECT_EQ(t.code, fails ? -18005 : 0);
    // The caller's buffer is used, so no block of the read's own is made, whether the read
    // succeeds or fails.
    EXPECT_EQ(r.imageBlock, nullptr);
    EXPECT_EQ(r.imageData, own.data());  // the caller's, never freed here
    // Steps use the caller's row bytes as the stride, not the width times the pixel size.
    EXPECT_EQ(StandInRenderer::Log().strides.front(), 40);
    if (!fails) {
      ExpectPattern(r, 16, 12, "own buffer");
      for (std::int64_t y = 0; y < 12; ++y)
        for (std::int64_t x = 32; x < 40; ++x) EXPECT_EQ(own[y * 40 + x], 0xEE);  // the padding untouched
    }
    ExpectNothingLeft(fails ? "own buffer, failed" : "own buffer");
  }
}

}  // namespace
}  // namespace ov::format
