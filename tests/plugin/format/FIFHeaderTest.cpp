// The FIF header read through the recording fxdec32: what it learns of files on disk, the
// passes it reads in, how it fails (each failure told once, in its own words), the natural
// size of a stream that stores none, and the decoder context ended with 4 then 2 on every
// way out.
#include <cstring>

#include "plugin/format/fif/FIFUtil.h"
#include "plugin/format/fif/VX6Glue.h"
#include "tests/compressor/FifFixtures.h"
#include "tests/plugin/format/FifUnitTest.h"
#include "tests/plugin/format/NativeFiles.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

const std::string kOpening = "Orvanta Message:\n\nFailed because ";
const std::string kCannotReadText = kOpening + "of a problem with the program. (-30501)";
const std::string kOlderText = kOpening + "this image was created with an unsupported version of the image encoder. (-8503)";
const std::string kNewerText =
    kOpening + "this image was created with an unsupported future version of the image encoder. (-8504)";

FifBytes Cut(FifBytes bytes, std::size_t n) {
  bytes.resize(n);
  return bytes;
}

FifBytes WithVersion(FifBytes bytes, std::uint8_t version) {
  bytes[3] = version;
  return bytes;
}

// The picture size the information segment (after the fixed header and the 0xC0 segment)
// states, rewritten.
FifBytes WithStatedSize(FifBytes bytes, std::uint32_t width, std::uint32_t height) {
  const std::size_t info = 56 + 5;
  for (int k = 0; k < 4; ++k) {
    bytes[info + 11 + k] = static_cast<std::uint8_t>(width >> (8 * k));
    bytes[info + 15 + k] = static_cast<std::uint8_t>(height >> (8 * k));
  }
  return bytes;
}

// The closed loop's stream of the first region of a sample cut into regions by a small
// search box: it states the whole picture's size.
FifBytes FirstRegionStream() {
  fxenc::testing::RunSettings settings;
  settings.speed = 100;
  settings.boxWidth = settings.boxHeight = 64;
  std::vector<FifBytes> regions;
  const auto run = fxenc::testing::CompressWholeKeepingRegionStreams(fxenc::testing::SampleCrop("chelsea.png", 160, 128),
                                                                     160, 128, settings, &regions);
  EXPECT_EQ(run.status, 0);
  EXPECT_GT(regions.size(), 1u);
  return regions.empty() ? FifBytes() : regions.front();
}

class FIFHeaderTest : public FifUnitTest {
 protected:
  DataForks forks{"fif-header"};
  int files = 0;
  std::intptr_t Fork(const FifBytes& bytes) { return forks.Open(L"h" + std::to_wstring(files++) + L".fif", bytes); }
};

TEST_F(FIFHeaderTest, LearnsTheStoredSizeAndFailsOnceWhereItCannot) {
  const FifBytes whole = FifSample("astronaut.png", 160, 128);
  const FifBytes tiny = FifSample("coins.png", 8, 8);
  ASSERT_LE(tiny.size(), 1024u);  // read whole in the second pass: the header is fed then
  ASSERT_GT(whole.size(), 1024u);
  const FifBytes region = FirstRegionStream();
  ASSERT_FALSE(region.empty());
  const FifBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

  struct Case {
    const char* name;
    FifBytes bytes;
    std::int32_t injectAt, status;  // an injected status of ordinal 28 or 29
    std::int16_t code;              // what CheckFIFHeader (or the read) throws; 0: none
    std::string unit;
    std::int32_t line;
    std::vector<std::string> messages;
    bool isFif, complete;
    std::int32_t width, height;
  };
  const Case cases[] = {
      {"a sample", whole, 0, 0, 0, "", 0, {}, true, true, 160, 128},
      {"a file of at most 1,024 bytes", tiny, 0, 0, 0, "", 0, {}, true, true, 8, 8},
      {"a header cut short", Cut(whole, 40), 0, 0, -30501, "FIFUtil", 480, {kCannotReadText}, true, false, 0, 0},
      {"the fixed header and no more", Cut(whole, 56), 0, 0, -30501, "FIFUtil", 480, {kCannotReadText}, true, false, 0, 0},
      {"not FIF", png, 0, 0, -30501, "FIFUtil", 499, {kCannotReadText}, false, false, 0, 0},
      {"four bytes", Cut(whole, 4), 0, 0, -30501, "FIFUtil", 499, {kCannotReadText}, false, false, 0, 0},
      {"a newer version", WithVersion(whole, 2), 0, 0, -8504, "FIFUtil", 507, {kNewerText}, true, false, 0, 0},
      {"an older version", WithVersion(whole, 0), 0, 0, -8503, "FIFUtil", 503, {kOlderText}, true, false, 0, 0},
      {"the probe says older", whole, 28, -62, -8503, "FIFUtil", 503, {kOlderText}, true, false, 0, 0},
      {"the probe says newer", whole, 28, -69, -8504, "FIFUtil", 507, {kNewerText}, true, false, 0, 0},
      {"the header says older", whole, 29, -62, -8503, "FIFUtil", 503, {kOlderText}, true, false, 0, 0},
      {"the header says newer", whole, 29, -69, -8504, "FIFUtil", 507, {kNewerText}, true, false, 0, 0},
      {"the header is damaged", whole, 29, -54, -8054, "VX6Glue", 359, {kOpening + "of a problem with the program. (-8054)"},
       true, false, 0, 0},
      // A stated size that its regions do not cover is a damaged header, never a size.
      {"a stated size past its regions", WithStatedSize(whole, 32767, 128), 0, 0, -8054, "VX6Glue", 359,
       {kOpening + "of a problem with the program. (-8054)"}, true, false, 0, 0},
      {"a stated size short of its regions", WithStatedSize(whole, 160, 16), 0, 0, -8054, "VX6Glue", 359,
       {kOpening + "of a problem with the program. (-8054)"}, true, false, 0, 0},
      // 0 x 0 states no size (the natural size is asked); one side 0 contradicts itself.
      {"no stated size", WithStatedSize(whole, 0, 0), 0, 0, 0, "", 0, {}, true, true, 160, 128},
      {"a stated width of 0", WithStatedSize(whole, 0, 128), 0, 0, -8054, "VX6Glue", 359,
       {kOpening + "of a problem with the program. (-8054)"}, true, false, 0, 0},
      {"a stated height of 0", WithStatedSize(whole, 160, 0), 0, 0, -8054, "VX6Glue", 359,
       {kOpening + "of a problem with the program. (-8054)"}, true, false, 0, 0},
      // One region's stream, whose stated size is the picture's, not its own.
      {"a region's stream", region, 0, 0, -8054, "VX6Glue", 359, {kOpening + "of a problem with the program. (-8054)"},
       true, false, 0, 0},
      {"a region's stream stating more", WithStatedSize(region, 8000, 6000), 0, 0, -8054, "VX6Glue", 359,
       {kOpening + "of a problem with the program. (-8054)"}, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    robot.Clear();
    const std::intptr_t fork = Fork(c.bytes);
    decoder->Reset();
    if (c.injectAt != 0) decoder->Inject(c.injectAt, c.status);
    FIFProbeResult result{};
    const Thrown t = Failure([&] { ReadAndCheckFIFHeader(fork, &result); });
    EXPECT_EQ(t.code, c.code) << c.name;
    EXPECT_EQ(t.unit, c.unit) << c.name;
    EXPECT_EQ(t.line, c.line) << c.name;
    EXPECT_EQ(Messages(), c.messages) << c.name;
    EXPECT_EQ(result.fileLength, std::int32_t(c.bytes.size())) << c.name;
    EXPECT_EQ(result.isFif, c.isFif) << c.name;
    EXPECT_EQ(result.headerComplete, c.complete) << c.name;
    EXPECT_EQ(result.width, c.width) << c.name;
    EXPECT_EQ(result.height, c.height) << c.name;
    EXPECT_EQ(result.rgbByteCount, c.width * c.height * 3) << c.name;
    const std::vector<std::int32_t> ordinals = decoder->Ordinals();
    if (c.bytes.size() < 5) {  // nothing to read: no decoder is made
      EXPECT_TRUE(ordinals.empty()) << c.name;
      continue;
    }
    ASSERT_GE(ordinals.size(), 3u) << c.name;
    EXPECT_EQ(ordinals.front(), 1) << c.name;
    EXPECT_EQ(std::vector<std::int32_t>(ordinals.end() - 2, ordinals.end()), (std::vector<std::int32_t>{4, 2})) << c.name;
    EXPECT_EQ(decoder->LiveHandles(), 0) << c.name;
    EXPECT_EQ(OwnBlocks(), 0) << c.name;
  }
}

TEST_F(FIFHeaderTest, ReadsFourBytesThenPassesOf2048AndFeedsEveryByteReadOnceMoreThan1024) {
  // A header that names 65,535 bytes in a file of 10,000: it never completes.
  FifBytes endless = Cut(FifSample("camera.png", 48, 32), 56);
  endless[14] = endless[15] = 0xFF;
  endless.resize(10000, 0);
  const std::intptr_t fork = Fork(endless);
  decoder->Reset();
  host::KernelSeams::ResetLimits();
  FIFProbeResult result{};
  EXPECT_EQ(Failure([&] { ReadFIFHeader(fork, &result); }).code, -30501);
  std::vector<std::int64_t> probed, fed;
  for (const RecordedCall& c : decoder->Calls()) {
    if (c.ordinal == 28) probed.push_back(c.args[1]);
    if (c.ordinal == 29) fed.push_back(c.args[2]);
  }
  EXPECT_EQ(probed, (std::vector<std::int64_t>{4}));
  EXPECT_EQ(fed, (std::vector<std::int64_t>{2052, 4100, 6148, 8196, 10000}));
  // The buffer doubles: 4,096, 8,192, then the file's 10,000 bytes.
  EXPECT_LE(host::KernelSeams::Meter().attempts, 4);
  EXPECT_EQ(OwnBlocks(), 0);
  EXPECT_EQ(decoder->LiveHandles(), 0);
}

TEST_F(FIFHeaderTest, AStreamThatStoresNoSizeIsAskedItsNaturalSizeAt300By300) {
  const std::intptr_t fork = Fork(FifSample("chelsea.png", 80, 48));
  decoder->Reset();
  decoder->HideStoredSize(true);
  FIFProbeResult result{};
  ReadAndCheckFIFHeader(fork, &result);
  EXPECT_EQ(result.width, 80);
  EXPECT_EQ(result.height, 48);
  std::vector<RecordedCall> info;
  bool after = false;
  for (const RecordedCall& c : decoder->Calls()) {
    if (c.ordinal == 9) after = true;
    if (after && c.ordinal != 4 && c.ordinal != 2) info.push_back(c);
  }
  ASSERT_EQ(info.size(), 5u);
  EXPECT_EQ(info[0].ordinal, 9);
  EXPECT_EQ(info[1].ordinal, 10);
  EXPECT_EQ(info[2].ordinal, 11);
  EXPECT_EQ(info[2].args[1], 300);
  EXPECT_EQ(info[2].args[2], 300);
  EXPECT_EQ(info[3].ordinal, 18);
  EXPECT_EQ(info[4].ordinal, 11);
  // The output size as it was before.
  EXPECT_EQ(info[4].args[1], info[1].args[3]);
  EXPECT_EQ(info[4].args[2], info[1].args[4]);
}

TEST_F(FIFHeaderTest, ProbeOfBytesInMemory) {
  const FifBytes whole = FifSample("brick.png", 32, 32);
  struct Case {
    const char* name;
    FifBytes bytes;
    bool isFif, older, newer;
  };
  const Case cases[] = {
      {"FIF", whole, true, false, false},
      {"newer", WithVersion(whole, 7), true, false, true},
      {"older", WithVersion(whole, 0), true, false, false},  // our decoder leaves that to the header
      {"not FIF", FifBytes{'F', 'I', 'G', 1, 0}, false, false, false},
      {"too short", Cut(whole, 3), false, false, false},
  };
  for (const Case& c : cases) {
    robot.Clear();
    bool isFif = false, older = false, newer = false;
    ProbeFIFBuffer(c.bytes.data(), std::int32_t(c.bytes.size()), &isFif, &older, &newer);
    EXPECT_EQ(isFif, c.isFif) << c.name;
    EXPECT_EQ(older, c.older) << c.name;
    EXPECT_EQ(newer, c.newer) << c.name;
    EXPECT_EQ(IsFIFData(c.bytes.data(), std::int32_t(c.bytes.size())), c.isFif) << c.name;
    EXPECT_TRUE(Messages().empty()) << c.name;
  }
}

}  // namespace
}  // namespace ov::format
