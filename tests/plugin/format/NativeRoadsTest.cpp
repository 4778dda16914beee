// The native build as the stand-in host drives it, dialogs off: documents of every mode saved
// and reopened, what the host is handed with them, replayed scripting parameters, the
// estimates, partial files, cancels and failures, and what each leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/DecoderInterface.h"
#include "tests/plugin/format/EngineImage.h"
#include "platform/host/KernelSeams.h"
#include "tests/platform/host/support/HostTestSupport.h"
#include "tests/plugin/format/InstalledPlugin.h"
#include "tests/plugin/format/NativeFiles.h"
#include "tests/plugin/format/PaletteChecks.h"
#include "tests/plugin/format/ResourceBlocks.h"
#include "tests/support/VxlTestFile.h"

namespace ov::host {
namespace {


// A document of the mode with its colour planes and extras, its samples from a small
// generator of ramps and noise (every value 0 to 255 occurs in a large enough image).
HostDocument MakeDocument(std::int16_t mode, std::int16_t colourPlanes, std::int16_t extras, std::int32_t width,
                          std::int32_t height, std::uint32_t seed) {
  HostDocument d;
  d.mode = mode;
  d.width = width;
  d.height = height;
  d.planes = static_cast<std::int16_t>(colourPlanes + extras);
  d.horizontalResolution = 300 << 16;
  d.verticalResolution = 150 << 16;
  d.samples.resize(std::size_t(width) * height * d.planes);
  std::uint32_t s = seed * 2654435761u + 12345;
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      for (int p = 0; p < d.planes; ++p) {
        s = s * 1664525u + 1013904223u;
        const int ramp = (x * 7 + y * 3 + p * 50) & 0xFF;
        d.Pixel(x, y)[p] = std::uint8_t((s >> 24) % 5 == 0 ? (s >> 16) & 0xFF : ramp);
      }
  for (int i = 0; i < 256; ++i) {
    d.red[i] = std::uint8_t(i * 37 + seed);
    d.green[i] = std::uint8_t(255 - i);
    d.blue[i] = std::uint8_t(i * 11 + 5);
  }
  return d;
}

// An image-resources list with one resolution block (id 1005) of 16 bytes holding 72 and 72.
std::vector<std::uint8_t> ResourcesWithResolution() {
  return ov::format::ResourceBlock("8BIM", 1005, "", {0, 72, 0, 0, 0, 1, 0, 1, 0, 72, 0, 0, 0, 1, 0, 1});
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

class NativeRoadsTest : public ::testing::Test, protected InstalledPlugin {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Install({"roads-" + name, OV_NATIVE_PLUGIN, "Orvanta 2.8bi", OV_FXDEC32_DLL});
    services.SetPlayInfo(kHostPlayDontDisplay);
  }
  void TearDown() override { KernelSeams::ResetLimits(); }

  std::wstring File(const std::string& name) { return folder->File(std::wstring(name.begin(), name.end())); }

  // Reads the file in the mode key given (0: the file's own), nothing else replayed.
  std::int16_t ReadAs(HostFourCC modeKey, const std::string& name, HostDocument* read) {
    robot.Clear();
    std::vector<DescriptorItem> items;
    if (modeKey != 0) items.push_back(DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), modeKey));
    services.SetDescriptor(items);
    return host.Read(File(name), read);
  }

  // The advance-state rectangles of the last read, each pixel counted.
  void ExpectBandsCoverOnce(std::int32_t width, std::int32_t height, const std::string& what) {
    std::vector<int> count(std::size_t(width) * height, 0);
    for (const std::string& line : services.log.Starting("advance state rect")) {
      int top = 0, left = 0, bottom = 0, right = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "advance state rect %d,%d,%d,%d", &top, &left, &bottom, &right), 4);
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) ++count[std::size_t(y) * width + x];
    }
    for (int c : count) ASSERT_EQ(c, 1) << what;
  }
};

struct ModeCase {
  const char* name;
  std::int16_t mode;
  std::int16_t colourPlanes;
  std::int16_t extraPlanes;  // multichannel: its channels are all extra
};
const ModeCase kModes[] = {
    {"gray", kHostModeGrayscale, 1, 0}, {"duotone", kHostModeDuotone, 1, 0}, {"indexed", kHostModeIndexed, 1, 0},
    {"rgb", kHostModeRgb, 3, 0},        {"cmyk", kHostModeCmyk, 4, 0},         {"lab", kHostModeLab, 3, 0},
    {"multichannel", kHostModeMultichannel, 0, 3}};

TEST_F(NativeRoadsTest, LosslessRoundTripsOfEveryModeComeBackExactly) {
  for (const ModeCase& m : kModes) {
    for (std::int16_t extras : {0, 2}) {
      const std::string what = std::string(m.name) + " with " + std::to_string(extras) + " extras";
      const HostDocument saved = MakeDocument(m.mode, m.colourPlanes, std::int16_t(m.extraPlanes + extras), 71, 45, 3);
      const std::wstring path = File(std::string(m.name) + std::to_string(extras) + ".vxl");
      ASSERT_EQ(host.Write(saved, path), 0) << what;
      services.log.Clear();
      HostDocument read;
      ASSERT_EQ(host.Read(path, &read), 0) << what;
      EXPECT_EQ(read.mode, m.mode) << what;
      EXPECT_EQ(read.width, saved.width) << what;
      EXPECT_EQ(read.height, saved.height) << what;
      ASSERT_EQ(read.planes, saved.planes) << what;
      EXPECT_EQ(read.horizontalResolution, 300 << 16) << what;
      EXPECT_EQ(read.verticalResolution, 150 << 16) << what;
      if (m.mode == kHostModeIndexed) {
        // An optimal palette of an indexed file: each pixel shows the colour it was saved with.
        int wrong = 0;
        for (std::int32_t y = 0; y < saved.height; ++y)
          for (std::int32_t x = 0; x < saved.width; ++x) {
            const std::uint8_t a = saved.Pixel(x, y)[0], b = read.Pixel(x, y)[0];
            wrong += saved.red[a] != read.red[b] || saved.green[a] != read.green[b] || saved.blue[a] != read.blue[b];
            for (int p = 1; p < saved.planes; ++p) wrong += saved.Pixel(x, y)[p] != read.Pixel(x, y)[p];
          }
        EXPECT_EQ(wrong, 0) << what;
      } else {
        EXPECT_TRUE(read.samples == saved.samples) << what;
        ExpectBandsCoverOnce(saved.width, saved.height, what);
      }
      EXPECT_TRUE(host.transferProblems().empty()) << what;
      ExpectNothingLeft(what);
    }
  }
  EXPECT_TRUE(robot.seen().empty());
}

TEST_F(NativeRoadsTest, BandsOfALargerImageCoverTheOutputOnce) {
  const HostDocument saved = MakeDocument(kHostModeRgb, 3, 1, 600, 700, 12);
  const std::wstring path = File("bands.vxl");
  ASSERT_EQ(host.Write(saved, path), 0);
  const HostFourCC px = HostCode("#Pxl"), pc = HostCode("#Prc");
  struct Case {
    const char* name;
    std::vector<DescriptorItem> items;
    std::int32_t width, height;
  };
  const Case cases[] = {
      {"whole", {}, 600, 700},
      {"crop", {DescriptorItem::UnitFloat(HostCode("ov2L"), px, 123), DescriptorItem::UnitFloat(HostCode("ov2T"), px, 301),
                DescriptorItem::UnitFloat(HostCode("ov2W"), px, 400), DescriptorItem::UnitFloat(HostCode("ov2H"), px, 399)}, 400, 399},
      {"double", {DescriptorItem::UnitFloat(HostCode("ov2!"), pc, 200), DescriptorItem::UnitFloat(HostCode("ov2@"), pc, 200)}, 1200, 1400},
      {"fast quarter", {DescriptorItem::UnitFloat(HostCode("ov2!"), pc, 25), DescriptorItem::UnitFloat(HostCode("ov2@"), pc, 25),
                        DescriptorItem::Enumerated(HostCode("ov2A"), HostCode("ov2C"), HostCode("ov2*"))}, 150, 175},
      // Its first tiles meet the doubled window only in the seams their neighbours deliver.
      {"doubled crop just before a tile edge",
       {DescriptorItem::UnitFloat(HostCode("ov2L"), px, 253), DescriptorItem::UnitFloat(HostCode("ov2T"), px, 251),
        DescriptorItem::UnitFloat(HostCode("ov2W"), px, 290), DescriptorItem::UnitFloat(HostCode("ov2H"), px, 300),
        DescriptorItem::UnitFloat(HostCode("ov2!"), pc, 200), DescriptorItem::UnitFloat(HostCode("ov2@"), pc, 200)}, 580, 600},
  };
  for (const Case& c : cases) {
    services.SetDescriptor(c.items);
    services.log.Clear();
    HostDocument read;
    ASSERT_EQ(host.Read(path, &read), 0) << c.name;
    ASSERT_EQ(read.width, c.width) << c.name;
    ASSERT_EQ(read.height, c.height) << c.name;
    EXPECT_GT(services.log.Starting("advance state rect").size(), 1u) << c.name;
    ExpectBandsCoverOnce(c.width, c.height, c.name);
    if (c.width == 600) {
      EXPECT_TRUE(read.samples == saved.samples) << c.name;
    }
    ExpectNothingLeft(c.name);
  }
}

TEST_F(NativeRoadsTest, ResourcesAndProfileGoToTheHostWithTheResolutionRewritten) {
  HostDocument saved = MakeDocument(kHostModeRgb, 3, 0, 40, 30, 5);
  saved.imageResources = ResourcesWithResolution();
  saved.iccProfile = std::vector<std::uint8_t>(300, 0x5A);
  const std::wstring path = File("resources.vxl");
  ASSERT_EQ(host.Write(saved, path), 0);
  for (bool iccSupport : {true, false}) {
    services.faults.canUseIccProfiles = iccSupport;
    HostDocument read;
    ASSERT_EQ(host.Read(path, &read), 0);
    ASSERT_EQ(read.imageResources.size(), saved.imageResources.size());
    // The block keeps its 72 ppi from the saving host; the read writes the file's 300 and 150.
    EXPECT_EQ(BigEndian32(read.imageResources.data() + 12), 300u << 16);
    EXPECT_EQ(BigEndian32(read.imageResources.data() + 20), 150u << 16);
    EXPECT_EQ(std::memcmp(read.imageResources.data(), saved.imageResources.data(), 12), 0);
    if (iccSupport) {
      EXPECT_EQ(read.iccProfile, saved.iccProfile);
    } else {
      EXPECT_TRUE(read.iccProfile.empty());
    }
    ExpectNothingLeft(iccSupport ? "with profiles" : "without profiles");
  }
}

TEST_F(NativeRoadsTest, AFileWithoutTheHostChunkOpensAt72) {
  ov::testing::WrittenFile written;
  ASSERT_EQ(ov::testing::WriteTestFile(ov::testing::OneImageFile(ov::ModelRgb, 33, 20), &written), 0);
  ASSERT_TRUE(folder->Write(L"plain.vxl", std::string(written.bytes.begin(), written.bytes.end())));
  HostDocument read;
  ASSERT_EQ(host.Read(File("plain.vxl"), &read), 0);
  EXPECT_EQ(read.mode, kHostModeRgb);
  EXPECT_EQ(read.horizontalResolution, 72 << 16);
  EXPECT_EQ(read.verticalResolution, 72 << 16);
  ExpectNothingLeft("plain file");
}

TEST_F(NativeRoadsTest, EstimatesOf100By100Images) {
  // planes x 10,000 x (0.6 or 1), plus (788 indexed, else 20, plus the resources) x (0.6 or
  // 1) truncated, plus 2,048.
  struct Case {
    const char* name;
    std::int16_t mode, planes;
    std::size_t resources;
    std::int32_t minimum, maximum;
  };
  const Case cases[] = {
      {"rgb", kHostModeRgb, 3, 0, 18000 + 12 + 2048, 30000 + 20 + 2048},
      {"indexed", kHostModeIndexed, 1, 0, 6000 + 472 + 2048, 10000 + 788 + 2048},
      {"rgb with 100 bytes of resources", kHostModeRgb, 3, 100, 18000 + 72 + 2048, 30000 + 120 + 2048},
  };
  for (const Case& c : cases) {
    HostDocument saved = MakeDocument(c.mode, c.planes, 0, 100, 100, 1);
    saved.imageResources.assign(c.resources, 7);
    ASSERT_EQ(host.Write(saved, File("estimate.vxl")), 0) << c.name;
    EXPECT_EQ(host.record().minDataBytes, c.minimum) << c.name;
    EXPECT_EQ(host.record().maxDataBytes, c.maximum) << c.name;
  }
}

TEST_F(NativeRoadsTest, ModesThatCannotBeWrittenFailAndLeaveNoFile) {
  for (std::int16_t mode : {std::int16_t(kHostModeBitmap), std::int16_t(kHostModeHsl), std::int16_t(kHostModeHsb), std::int16_t(42)}) {
    robot.Clear();
    const HostDocument saved = MakeDocument(mode, 1, 0, 8, 8, 1);
    const std::wstring path = File("mode" + std::to_string(mode) + ".vxl");
    EXPECT_EQ(host.Write(saved, path), 30500) << mode;
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << mode;
    EXPECT_EQ(Messages().size(), 1u) << mode;
    ExpectNothingLeft("mode " + std::to_string(mode));
  }
}

TEST_F(NativeRoadsTest, TheReadOutHalvesItsBufferWhenMemoryRunsShort) {
  // Noise does not compress: the file is larger than the pixels, which is all the memory
  // there is (own and the host's buffers alike), so the read-out takes halves of the file.
  HostDocument saved = MakeDocument(kHostModeRgb, 3, 0, 256, 256, 9);
  std::uint32_t s = 99;
  for (std::uint8_t& v : saved.samples) v = std::uint8_t((s = s * 1664525u + 1013904223u) >> 24);
  const std::int64_t cap = std::int64_t(saved.samples.size()) + 4096;
  KernelSeams::Meter().cap = KernelSeams::Meter().liveBytes + cap;
  services.faults.bufferCap = std::int32_t(cap);
  const std::wstring path = File("halves.vxl");
  KernelSeams::Files().forkWrites.clear();
  ASSERT_EQ(host.Write(saved, path), 0);
  const std::int64_t refusals = KernelSeams::Meter().refusals;
  const std::vector<std::uint32_t> pieces = KernelSeams::Files().forkWrites;
  KernelSeams::ResetLimits();
  services.faults.bufferCap = INT32_MAX;
  EXPECT_TRUE(robot.seen().empty());
  const std::string bytes = ov::testing::ReadAll(path);
  ASSERT_GT(std::int64_t(bytes.size()), cap);
  EXPECT_GT(refusals, 0);
  // The pieces: the file's size halved (whole numbers) until a block of it could be had;
  // every piece that size but the last.
  const std::uint32_t total = std::uint32_t(bytes.size());
  ASSERT_FALSE(pieces.empty());
  std::uint32_t piece = total;
  while (piece > pieces[0]) piece /= 2;
  EXPECT_EQ(piece, pieces[0]) << "not a halving of " << total;
  EXPECT_LT(pieces[0], total);
  EXPECT_EQ(pieces.size(), std::size_t((total + pieces[0] - 1) / pieces[0]));
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    sum += pieces[i];
    if (i + 1 < pieces.size()) {
      EXPECT_EQ(pieces[i], pieces[0]) << i;
    }
  }
  EXPECT_EQ(sum, total);
  HostDocument read;
  ASSERT_EQ(host.Read(path, &read), 0);
  EXPECT_TRUE(read.samples == saved.samples);
  ExpectNothingLeft("halves");
}

TEST_F(NativeRoadsTest, ACancelWhileWritingWritesNothingMore) {
  const HostDocument saved = MakeDocument(kHostModeRgb, 3, 2, 64, 64, 2);
  services.faults.abortAtCall = 3;
  const std::wstring path = File("cancel.vxl");
  EXPECT_EQ(host.Write(saved, path), 128);
  EXPECT_TRUE(robot.seen().empty());
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  ExpectNothingLeft("cancelled write");
}

TEST_F(NativeRoadsTest, ACancelWhileReadingEndsWithNoMessageAndFreesEverything) {
  const HostDocument saved = MakeDocument(kHostModeRgb, 3, 0, 300, 200, 2);
  const std::wstring path = File("cancel-read.vxl");
  ASSERT_EQ(host.Write(saved, path), 0);
  services.faults.abortAtPercent = 50;
  HostDocument read;
  EXPECT_EQ(host.Read(path, &read), 128);
  EXPECT_TRUE(robot.seen().empty());
  EXPECT_EQ(read.width, 0);  // the document is left as it was
  ExpectNothingLeft("cancelled read");
}

TEST_F(NativeRoadsTest, ACancelLongIntoAReadShowsTheNoteOnceAndOnlyWhileHandingOver) {
  robot.SaveScreenshots(ov::testing::ScreenshotFolder(), "roads-cancel-note");
  const HostDocument saved = MakeDocument(kHostModeRgb, 3, 0, 300, 200, 2);
  const std::wstring path = File("cancel-note.vxl");
  ASSERT_EQ(host.Write(saved, path), 0);
  // Every question whether to stop comes nine minutes after the one before.
  constexpr std::int64_t kNineMinutes = 9LL * 60 * 10000000;
  KernelSeams::SetClock(KernelSeams::RealTime());
  services.onAbortCheck = [] { KernelSeams::AdvanceClock(kNineMinutes); };
  services.faults.abortAtPercent = 50;
  HostDocument read;
  EXPECT_EQ(host.Read(path, &read), 128);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("User Abort.\n\nNOTE:", 0), 0u) << Messages()[0];
  // An optimal palette is decoded at read start, before anything is handed over: no note.
  robot.Clear();
  services.SetDescriptor({DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode("ov2o"))});
  EXPECT_EQ(host.Read(path, &read), 128);
  EXPECT_TRUE(robot.seen().empty());
  services.onAbortCheck = nullptr;
  KernelSeams::ClearClock();
  ExpectNothingLeft("cancel with note");
}

// Replayed parameters, each against a 120 x 80 gray image of 300 by 150 pixels per inch.
struct ReplayCase {
  const char* name;
  std::vector<DescriptorItem> items;
  std::int32_t width, height;
  std::int32_t horizontal, vertical;  // pixels per inch
};

TEST_F(NativeRoadsTest, ReplayedParametersShapeTheRead) {
  const HostDocument saved = MakeDocument(kHostModeGrayscale, 1, 0, 120, 80, 4);
  const std::wstring path = File("replay.vxl");
  ASSERT_EQ(host.Write(saved, path), 0);
  const HostFourCC px = HostCode("#Pxl"), pc = HostCode("#Prc"), rs = HostCode("#Rsl");
  const ReplayCase cases[] = {
      {"nothing", {}, 120, 80, 300, 150},
      {"crop past the edge", {DescriptorItem::UnitFloat(HostCode("ov2W"), px, 5000), DescriptorItem::UnitFloat(HostCode("ov2L"), px, 100)}, 20, 80, 300, 150},
      {"left past the edge", {DescriptorItem::UnitFloat(HostCode("ov2L"), px, 2000)}, 1, 80, 300, 150},
      {"percent", {DescriptorItem::UnitFloat(HostCode("ov2!"), pc, 150), DescriptorItem::UnitFloat(HostCode("ov2@"), pc, 50)}, 180, 40, 300, 150},
      {"pixels", {DescriptorItem::UnitFloat(HostCode("ov2!"), px, 60), DescriptorItem::UnitFloat(HostCode("ov2@"), px, 1)}, 60, 80, 300, 150},
      {"zero height", {DescriptorItem::UnitFloat(HostCode("ov2H"), px, 0), DescriptorItem::UnitFloat(HostCode("ov2T"), px, 79)}, 120, 1, 300, 150},
      {"resolution", {DescriptorItem::UnitFloat(HostCode("ov2$"), rs, 96)}, 120, 80, 96, 96},
      {"not a number", {DescriptorItem::UnitFloat(HostCode("ov2W"), px, std::nan("")), DescriptorItem::UnitFloat(HostCode("ov2$"), rs, -5)}, 120, 80, 300, 150},
  };
  for (const ReplayCase& c : cases) {
    services.SetDescriptor(c.items);
    services.log.Clear();
    HostDocument read;
    ASSERT_EQ(host.Read(path, &read), 0) << c.name;
    EXPECT_EQ(read.width, c.width) << c.name;
    EXPECT_EQ(read.height, c.height) << c.name;
    EXPECT_EQ(read.horizontalResolution, c.horizontal << 16) << c.name;
    EXPECT_EQ(read.verticalResolution, c.vertical << 16) << c.name;
    ExpectBandsCoverOnce(c.width, c.height, c.name);
    ExpectNothingLeft(c.name);
  }
  // A crop at 1:1 is the saved pixels.
  services.SetDescriptor({DescriptorItem::UnitFloat(HostCode("ov2L"), px, 30), DescriptorItem::UnitFloat(HostCode("ov2T"), px, 20),
                          DescriptorItem::UnitFloat(HostCode("ov2W"), px, 50), DescriptorItem::UnitFloat(HostCode("ov2H"), px, 40)});
  HostDocument crop;
  ASSERT_EQ(host.Read(path, &crop), 0);
  ASSERT_EQ(crop.width, 50);
  ASSERT_EQ(crop.height, 40);
  int wrong = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) wrong += crop.Pixel(x, y)[0] != saved.Pixel(x + 30, y + 20)[0];
  EXPECT_EQ(wrong, 0);
}

TEST_F(NativeRoadsTest, IndexedReadsWithSystemAndCustomPalettes) {
  const HostDocument saved = MakeDocument(kHostModeRgb, 3, 0, 40, 30, 6);
  const std::wstring path = File("indexed.vxl");
  ASSERT_EQ(host.Write(saved, path), 0);
  // The gray column: a gray picture and its copy with R = G = B, both saved lossless.
  const HostDocument gray = MakeDocument(kHostModeGrayscale, 1, 0, 40, 30, 6);
  ASSERT_EQ(host.Write(gray, File("gray.vxl")), 0);
  ASSERT_EQ(host.Write(RgbDocument(gray), File("graycopy.vxl")), 0);
  // Whole tables (none gray, and every gray), a short one with a stray byte, one colour,
  // and four with one gray among them.
  std::string full(768, '\0'), grays(768, '\0'), shortFile(100, '\0');
  for (int i = 0; i < 768; ++i) full[i] = char(i * 7), grays[i] = char(i / 3);
  for (int i = 0; i < 100; ++i) shortFile[i] = char(200 - i);
  const std::string one = {10, char(200), 30};
  const std::string four = {10, char(200), 30, char(250), char(250), char(250), char(200), 20, char(200), char(255), char(128), 0};
  auto narrow = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
  struct Case {
    const char* name;
    std::string bytes;
    int colours;  // the whole colours the file holds
    bool allGray;
  };
  const Case cases[] = {{"custom 768", full, 256, false}, {"every gray", grays, 256, true},
                        {"custom 100", shortFile, 33, false}, {"one colour", one, 1, false},
                        {"four colours", four, 4, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(folder->Write(L"table.pal", c.bytes));
    auto readWithTable = [&](const std::wstring& file, HostDocument* read) {
      services.SetDescriptor({DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode("ov2c")),
                              DescriptorItem::Alias(HostCode("ov2s"), narrow(File("table.pal")))});
      return host.Read(file, read);
    };
    HostDocument read;
    ASSERT_EQ(readWithTable(path, &read), 0) << c.name;
    EXPECT_EQ(read.mode, kHostModeIndexed) << c.name;
    EXPECT_EQ(read.planes, 1) << c.name;
    // The file's colours in its entries; the entries past them repeat its last colour.
    int wrongEntries = 0;
    for (int i = 0; i < 256; ++i) {
      const int k = 3 * (i < c.colours ? i : c.colours - 1);
      wrongEntries += read.red[i] != std::uint8_t(c.bytes[k]) || read.green[i] != std::uint8_t(c.bytes[k + 1]) ||
                      read.blue[i] != std::uint8_t(c.bytes[k + 2]);
    }
    EXPECT_EQ(wrongEntries, 0) << c.name;
    // Every pixel is drawn in one of the file's colours.
    EXPECT_EQ(PixelsOutsideTable(read, c.bytes, c.colours), 0) << c.name;
    ExpectNothingLeft(c.name);

    // The gray picture opens in the file's colours only. Through a table that holds a colour
    // it is drawn as its copy is, pixel for pixel; a table of every gray gives each level
    // back as the index of its own gray.
    HostDocument fromGray, fromCopy;
    ASSERT_EQ(readWithTable(File("gray.vxl"), &fromGray), 0) << c.name;
    EXPECT_EQ(fromGray.mode, kHostModeIndexed) << c.name;
    EXPECT_EQ(PixelsOutsideTable(fromGray, c.bytes, c.colours), 0) << c.name;
    if (c.allGray) {
      EXPECT_TRUE(fromGray.samples == gray.samples) << c.name;
    } else {
      ASSERT_EQ(readWithTable(File("graycopy.vxl"), &fromCopy), 0) << c.name;
      EXPECT_TRUE(fromGray.samples == fromCopy.samples) << c.name;
    }
    ExpectNothingLeft(std::string("gray with ") + c.name);
  }
  // Optimal and system palettes: a colour table and an image in one plane.
  for (const char* key : {"ov2o", "ov2y"}) {
    const char k[5] = {key[0], key[1], key[2], key[3], 0};
    services.SetDescriptor({DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode(k))});
    HostDocument read;
    ASSERT_EQ(host.Read(path, &read), 0) << key;
    EXPECT_EQ(read.mode, kHostModeIndexed) << key;
    ExpectNothingLeft(key);
  }
  // Modes an RGB file cannot be opened in, and keys that are no mode.
  for (const char* key : {"ov2k", "ov2l", "ov2u", "ov2d", "ov2x"}) {
    const char k[5] = {key[0], key[1], key[2], key[3], 0};
    robot.Clear();
    services.SetDescriptor({DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode(k))});
    HostDocument read;
    EXPECT_EQ(host.Read(path, &read), 30501) << key;
    EXPECT_EQ(Messages().size(), 1u) << key;
    ExpectNothingLeft(key);
  }
  // A palette file that cannot be opened, a path too long to name one, and files without a
  // whole colour.
  ASSERT_TRUE(folder->Write(L"empty.pal", ""));
  ASSERT_TRUE(folder->Write(L"two.pal", "\x0A\xC8"));
  for (const std::string& bad : {narrow(File("missing.pal")), std::string(300, 'a'), narrow(File("empty.pal")), narrow(File("two.pal"))}) {
    robot.Clear();
    services.SetDescriptor({DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode("ov2c")),
                            DescriptorItem::Alias(HostCode("ov2s"), bad)});
    HostDocument read;
    EXPECT_EQ(host.Read(path, &read), 30501) << bad.size();
    EXPECT_EQ(Messages().size(), 1u);
    ExpectNothingLeft("bad palette");
  }
}

TEST_F(NativeRoadsTest, WriteRecordsTheEncodeMethodAndAReplayedOneIsUsed) {
  const HostDocument saved = MakeDocument(kHostModeRgb, 3, 0, 64, 48, 8);
  services.SetDescriptor({DescriptorItem::Enumerated(HostCode("ov2E"), HostCode("ov2e"), HostCode("ov2w"))});
  ASSERT_EQ(host.Write(saved, File("lossy.vxl")), 0);
  std::vector<DescriptorItem> stored;
  ASSERT_TRUE(services.StoredDescriptor(&stored));
  ASSERT_EQ(stored.size(), 1u);
  HostFourCC type = 0, value = 0;
  ASSERT_TRUE(stored[0].GetEnumerated(&type, &value));
  EXPECT_EQ(stored[0].key, HostCode("ov2E"));
  EXPECT_EQ(type, HostCode("ov2e"));
  EXPECT_EQ(value, HostCode("ov2w"));
  services.SetDescriptor({});
  ASSERT_EQ(host.Write(saved, File("lossless.vxl")), 0);
  const std::string lossy = ov::testing::ReadAll(File("lossy.vxl")), lossless = ov::testing::ReadAll(File("lossless.vxl"));
  EXPECT_LT(lossy.size(), lossless.size());
  HostDocument read;
  ASSERT_EQ(host.Read(File("lossy.vxl"), &read), 0);
  EXPECT_EQ(read.width, 64);
  EXPECT_FALSE(read.samples == saved.samples);  // visually lossless is not exact on noise
}

TEST_F(NativeRoadsTest, EveryPrefixOfASavedFileOpensOrEndsWithACode) {
  // Every prefix of a saved file: an image or a code, never a crash, nothing left behind.
  const HostDocument saved = MakeDocument(kHostModeRgb, 3, 1, 40, 24, 3);
  ASSERT_EQ(host.Write(saved, File("whole.vxl")), 0);
  const std::string whole = ov::testing::ReadAll(File("whole.vxl"));
  for (std::size_t n = 0; n < whole.size(); n += n < 64 ? 1 : 97) {
    robot.Clear();
    ASSERT_TRUE(folder->Write(L"prefix.vxl", whole.substr(0, n)));
    HostDocument d;
    const std::int16_t result = host.Read(File("prefix.vxl"), &d);
    if (result == 0) {
      EXPECT_EQ(d.width, 40) << n;
    } else {
      EXPECT_GT(result, 0) << n;
    }
    ExpectNothingLeft("prefix " + std::to_string(n));
  }
}

// The two roads of a native read: band by band in the file's own mode, and whole at read
// start for an optimal palette.
struct Road {
  const char* name;
  HostFourCC modeKey;  // 0: the file's own
};
const Road kRoads[] = {{"bands", 0}, {"optimal palette", HostCode("ov2o")}};

const std::string kOpening = "Orvanta Message:\n\nFailed because ";
const std::string kCannotRead = kOpening + "of a problem with the program. (-30501)";
const std::string kFuture = kOpening + "this image was created with an unsupported future version of the image encoder.";

using ov::format::VxlBytes;

VxlBytes NativeFile(std::uint8_t model, std::vector<ov::testing::TestChunk> chunks, ov::testing::WrittenFile* written = nullptr) {
  ov::testing::TestFile file = ov::testing::OneImageFile(model, 24, 16, 0, 7);
  file.chunks = std::move(chunks);
  return ov::format::WriteNative(file, written);
}

VxlBytes Cut(VxlBytes bytes, std::size_t n) {
  bytes.resize(n);
  return bytes;
}

void PutBigEndian32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (24 - 8 * i));
}

TEST_F(NativeRoadsTest, HostileFilesEndWithTheirCodesOnBothRoads) {
  using ov::format::ConcatBytes;
  using ov::format::Filled;
  using ov::format::ResourceBlock;
  using ov::format::ResourceBytes;
  const auto hostChunk = [](std::uint32_t version) {
    return ov::format::Chunk(ov::format::kHostChunkKey, ov::format::HostChunkBytes(version, kHostModeDuotone, 300u << 16, 150u << 16));
  };
  const auto resources = [](const ResourceBytes& list) { return ov::format::Chunk(ov::format::kImageResourcesKey, list); };

  ov::testing::WrittenFile plain;
  const VxlBytes gray = NativeFile(ov::ModelGray8, {}, &plain);
  // The version record follows the signature and the layer-0 length: one more than this
  // codec's is a file of a newer codec.
  VxlBytes newerCodec = gray;
  const std::uint8_t versionRecord[] = {0x40, 0x01, std::uint8_t(ov::kVxlgVersion)};
  const auto at = std::search(newerCodec.begin() + 8, newerCodec.end(), versionRecord, versionRecord + 3);
  ASSERT_NE(at, newerCodec.end());
  at[2] = std::uint8_t(ov::kVxlgVersion + 1);

  // Resource lists: one sound (a resolution block behind a block with an odd name and odd
  // data), the others with a resolution block the walk must not write into.
  const ResourceBytes oddFirst = ResourceBlock("8BIM", 1006, "abc", Filled(5, 0x11));
  const ResourceBytes sound = ConcatBytes({oddFirst, ResourceBlock("8BIM", 1005, "", Filled(16, 0xAA))});
  ResourceBytes soundWritten = sound;
  const std::size_t data = oddFirst.size() + 12;  // signature, id, empty name padded, size
  PutBigEndian32(soundWritten.data() + data, 300u << 16);
  PutBigEndian32(soundWritten.data() + data + 8, 150u << 16);
  const ResourceBytes hostileLists[] = {
      ConcatBytes({oddFirst, ResourceBlock("8BIM", 1005, "", Filled(8, 0x44))}),
      ConcatBytes({oddFirst, ResourceBlock("8BIM", 1005, "", Filled(12, 0x55), 16)}),
      ConcatBytes({ResourceBlock("8BIM", 1006, "", Filled(2, 0), 0xFFFFFFFEu), ResourceBlock("8BIM", 1005, "", Filled(16, 0x66))}),
      ResourceBytes{'8', 'B', 'I', 'M', 0x03, 0xED, 200, 'a'},
      ResourceBytes{'8'},
  };

  struct Case {
    std::string name;
    VxlBytes bytes;
    std::int16_t result;       // the host's result word: 0, or the reported code negated
    std::string message;       // the one message of a failure
    std::int16_t mode;         // read in the file's own mode
    std::int32_t horizontal;   // pixels per inch
    std::int32_t vertical;
    ResourceBytes resources;   // what the host is handed
    std::int16_t wholeResult = -1;  // when the whole-image road ends otherwise
  };
  std::vector<Case> cases;
  for (std::size_t n = 4; n <= 8; ++n)
    cases.push_back({std::to_string(n) + " bytes of a native file", Cut(gray, n), 30501, kCannotRead, 0, 0, 0, {}});
  cases.push_back({"cut a byte before layer 0 ends", Cut(gray, plain.layer0Length - 1), 30501, kCannotRead, 0, 0, 0, {}});
  cases.push_back({"12-bit gray", ov::format::WriteNative(ov::testing::OneImageFile(ov::ModelGrayDeep, 16, 16)), 30501,
                   kCannotRead, 0, 0, 0, {}});
  cases.push_back({"a newer codec", newerCodec, 18053, kFuture + " (-18053)", 0, 0, 0, {}});
  cases.push_back({"a host chunk of a newer writer", NativeFile(ov::ModelGray8, {hostChunk(1)}), 8504, kFuture + " (-8504)", 0, 0, 0, {}});
  cases.push_back({"a host chunk of 16 bytes is ignored",
                   NativeFile(ov::ModelGray8, {ov::format::Chunk(ov::format::kHostChunkKey, Cut(hostChunk(0).bytes, 16))}), 0, "",
                   kHostModeGrayscale, 72, 72, {}});
  cases.push_back({"a side longer than the host holds",
                   ov::format::WriteNative(ov::testing::OneImageFile(ov::ModelGray8, 32768, 1)), 30501, kCannotRead, 0, 0, 0, {}});
  cases.push_back({"a sound resource list", NativeFile(ov::ModelRgb, {hostChunk(0), resources(sound)}), 0, "", kHostModeRgb,
                   300, 150, soundWritten});
  // The frames of a sequence cannot be handed over band by band; its first image can be read whole.
  ov::testing::TestFile sequence = ov::testing::OneImageFile(ov::ModelRgb, 24, 16, 0, 6);
  sequence.sequence = true;
  sequence.images.push_back(ov::testing::MakeTestImage(ov::ModelRgb, 5, 4, 0, 7));
  sequence.images[1].rect = ov::Rect(3, 10, 7, 15);
  cases.push_back({"a sequence", ov::format::WriteNative(sequence), 18055,
                   kOpening + "of a problem with the image encoder/decoder. (-18055)", 0, 72, 72, {}, 0});
  for (const ResourceBytes& list : hostileLists)
    cases.push_back({"a hostile resource list of " + std::to_string(list.size()) + " bytes",
                     NativeFile(ov::ModelRgb, {hostChunk(0), resources(list)}), 0, "", kHostModeRgb, 300, 150, list});

  for (const Case& c : cases) {
    ASSERT_TRUE(folder->Write(L"hostile.vxl", std::string(c.bytes.begin(), c.bytes.end()))) << c.name;
    for (const Road& road : kRoads) {
      const std::string what = c.name + " by " + road.name;
      HostDocument read;
      const std::int16_t expected = road.modeKey != 0 && c.wholeResult >= 0 ? c.wholeResult : c.result;
      EXPECT_EQ(ReadAs(road.modeKey, "hostile.vxl", &read), expected) << what;
      if (expected != 0) {
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << what;
      } else {
        EXPECT_TRUE(robot.seen().empty()) << what;
        EXPECT_EQ(read.mode, road.modeKey == 0 ? c.mode : std::int16_t(kHostModeIndexed)) << what;
        EXPECT_EQ(read.width * read.height, 24 * 16) << what;
        EXPECT_EQ(read.horizontalResolution, c.horizontal << 16) << what;
        EXPECT_EQ(read.verticalResolution, c.vertical << 16) << what;
        EXPECT_EQ(read.imageResources, c.resources) << what;
      }
      ExpectNothingLeft(what);
    }
  }
}

// A progressive file of several tiles: 72 x 40 RGB with one extra channel, in tiles of 32,
// with its table of layers.
ov::testing::TestFile ProgressiveFile() {
  ov::testing::TestFile file = ov::testing::OneImageFile(ov::ModelRgb, 72, 40, 1, 5);
  file.tileSide = 32;
  file.progressTable = true;
  return file;
}

// Every layer of a progressive file of several tiles: a prefix that holds layer 0 opens
// with the whole image, coarser the fewer layers it holds; one that ends inside layer 0
// cannot be read.
TEST_F(NativeRoadsTest, EveryLayerBoundaryOfAProgressiveFileOpensOrEndsWithACode) {
  const ov::testing::TestFile file = ProgressiveFile();
  ov::testing::WrittenFile written;
  const VxlBytes bytes = ov::format::WriteNative(file, &written);
  ASSERT_GT(written.layerCount, 2u);
  const std::size_t size = bytes.size(), layer0 = written.layer0Length;
  std::vector<std::size_t> boundaries = {layer0, size};
  for (float fraction : written.layerFractions)
    boundaries.push_back(layer0 + std::size_t(std::lround(fraction * double(size - layer0))));
  const ov::testing::TestImage& image = file.images[0];
  for (std::size_t boundary : boundaries) {
    for (std::size_t n : {boundary - 1, boundary, boundary + 1}) {
      if (n > size) continue;
      ASSERT_TRUE(folder->Write(L"layers.vxl", std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(n))));
      for (const Road& road : kRoads) {
        const std::string what = "prefix " + std::to_string(n) + " of " + std::to_string(size) + " by " + road.name;
        HostDocument read;
        const std::int16_t result = ReadAs(road.modeKey, "layers.vxl", &read);
        if (n < layer0) {
          EXPECT_EQ(result, 30501) << what;
          EXPECT_EQ(Messages(), std::vector<std::string>{kCannotRead}) << what;
        } else {
          EXPECT_EQ(result, 0) << what;
          EXPECT_TRUE(robot.seen().empty()) << what;
          EXPECT_EQ(read.width, 72) << what;
          EXPECT_EQ(read.height, 40) << what;
          EXPECT_EQ(read.planes, road.modeKey == 0 ? 4 : 2) << what;
        }
        if (n == size && road.modeKey == 0 && result == 0) {
          int wrong = 0;
          for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = 0; x < 72; ++x)
              for (int p = 0; p < 4; ++p) wrong += read.Pixel(x, y)[p] != image.Sample(std::uint32_t(p), x, y);
          EXPECT_EQ(wrong, 0) << what;
        }
        ExpectNothingLeft(what);
      }
    }
  }
}

// The codec engine's own decode of the bytes, whole at full size, as RGB with every extra
// channel interleaved (what the band road hands the host for an RGB file). partial 1 renders
// from every byte present, at every pixel, as the plug-in asks; partial 0 renders only what
// the complete layers allow. Empty when the engine refuses.
std::vector<std::uint8_t> EngineDecode(const VxlBytes& bytes, std::int32_t partial) {
  std::int32_t handle = 0;
  VXLGImageInfo image{};
  std::vector<std::uint8_t> pixels;
  if (ov::testing::OpenEngineImage(bytes.data(), bytes.size(), &handle, &image)) {
    const std::int32_t extras[4] = {0, 1, 2, 3};
    VXLGDecodeParams p{};
    p.size = sizeof p;
    p.outputWidth = image.width;
    p.outputHeight = image.height;
    p.pixelFormat = 0x2100;  // interleaved RGB, top row first
    p.extraCount = image.extraCount;
    p.extraList = extras;
    p.partial = partial;
    p.scaleMethod = 0;
    std::vector<std::uint8_t> buffer(std::size_t(image.width) * image.height * (3 + image.extraCount));
    void* planes[1] = {buffer.data()};
    const std::int32_t strides[1] = {image.width * (3 + image.extraCount)};
    VXLGDecodeStepParams step{};
    step.size = sizeof step;
    step.planes = planes;
    step.strides = strides;
    step.stepMode = 2;
    if (image.extraCount <= 4 && VXLGStartDecode(handle, &p) == kCodecOk) {
      for (int calls = 0; calls < 100000 && VXLGDecodeStep(handle, &step) == kCodecOk; ++calls) {
        if (step.percent >= 100) {
          pixels = std::move(buffer);
          break;
        }
      }
      VXLGEndDecode(handle);
    }
  }
  if (handle != 0) VXLGCloseDecoder(handle);
  return pixels;
}

TEST_F(NativeRoadsTest, APartialFileComesThroughTheBandsAsFineAsItsBytesAllow) {
  // A progressive file cut inside its layers: the band road renders every byte that is there,
  // as the engine does for a partial file, not only the layers that are complete.
  ov::testing::WrittenFile written;
  const VxlBytes bytes = ov::format::WriteNative(ProgressiveFile(), &written);
  ASSERT_GT(written.layerCount, 2u);
  const std::size_t layer0 = written.layer0Length, size = bytes.size();
  int coarser = 0;  // cuts at which the complete layers alone give another picture
  for (std::size_t n = layer0 + 1; n < size; n += (size - layer0) / 7) {
    const VxlBytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
    ASSERT_TRUE(folder->Write(L"cut.vxl", std::string(cut.begin(), cut.end())));
    HostDocument read;
    ASSERT_EQ(ReadAs(0, "cut.vxl", &read), 0) << n;
    ASSERT_EQ(read.planes, 4) << n;
    const std::vector<std::uint8_t> partial = EngineDecode(cut, 1);
    ASSERT_EQ(partial.size(), read.samples.size()) << n;
    int differ = 0;
    for (std::size_t i = 0; i < partial.size(); ++i) differ += partial[i] != read.samples[i];
    EXPECT_EQ(differ, 0) << "prefix " << n << " of " << size;
    coarser += EngineDecode(cut, 0) != partial;
  }
  EXPECT_GT(coarser, 0) << "no cut where the flag shows";
}

// Bytes changed at random, half of them in the header: an image or one message with its
// code, never a crash or a hang, nothing left behind.
TEST_F(NativeRoadsTest, MutatedFilesOpenOrEndWithOneMessage) {
  ov::testing::TestFile file = ov::testing::OneImageFile(ov::ModelRgb, 40, 24, 1, 9);
  file.tileSide = 16;
  file.progressTable = true;
  file.chunks = {ov::format::Chunk(ov::format::kImageResourcesKey, ResourcesWithResolution())};
  ov::testing::WrittenFile written;
  const VxlBytes bytes = ov::format::WriteNative(file, &written);
  std::uint32_t seed = 4321;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int opened = 0;
  for (int i = 0; i < 24; ++i) {
    VxlBytes mutated = bytes;
    const std::size_t span = i % 2 == 0 ? written.layer0Length : bytes.size();
    for (int k = 0; k < 1 + i % 3; ++k) mutated[8 + next() % (span - 8)] ^= std::uint8_t(1 + (next() >> 24) % 255);
    ASSERT_TRUE(folder->Write(L"mutated.vxl", std::string(mutated.begin(), mutated.end())));
    for (const Road& road : kRoads) {
      const std::string what = "mutation " + std::to_string(i) + " by " + road.name;
      HostDocument read;
      const std::int16_t result = ReadAs(road.modeKey, "mutated.vxl", &read);
      EXPECT_GE(result, 0) << what;  // reported, never a failure the user was not told of
      if (result == 0) {
        ++opened;
        EXPECT_TRUE(robot.seen().empty()) << what;
        EXPECT_EQ(read.samples.size(), std::size_t(read.width) * read.height * read.planes) << what;
      } else {
        EXPECT_EQ(Messages().size(), 1u) << what;
      }
      ExpectNothingLeft(what);
    }
  }
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace ov::host
