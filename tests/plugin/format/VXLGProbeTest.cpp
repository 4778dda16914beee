// The probes of native files: what the header probe learns from files on disk, how it fails
// (each failure shown once), that it leaves nothing behind, and that its buffer grows by
// doubling rather than by its read passes.
#include <cstring>

#include "plugin/format/codec/VXLGUtil.h"
#include "tests/plugin/format/NativeFiles.h"
#include "tests/plugin/format/PluginUnitTest.h"
#include "tests/plugin/format/StandInRenderer.h"

namespace ov::format {
namespace {

using ov::testing::OneImageFile;
using ov::testing::TestFile;
using ov::testing::WrittenFile;

// The shared start of every message, followed by the cause and, in the checks, the code in
// parentheses.
const std::string kOpening = "Orvanta Message:\n\nFailed because ";
const std::string kCodecProblem = kOpening + "of a problem with the image encoder/decoder.";
const std::string kProgramProblem = kOpening + "of a problem with the program.";
const std::string kFutureVersion =
    kOpening + "this image was created with an unsupported future version of the image encoder. (-8504)";

// A 24 × 16 gray image carrying the given file chunks and number of extra channels.
TestFile GrayWith(std::vector<ov::testing::TestChunk> chunks, std::uint16_t extras = 0) {
  TestFile file = OneImageFile(ModelGray8, 24, 16, extras, 3);
  file.chunks = std::move(chunks);
  return file;
}

// Keeps the first n bytes. An n beyond the size would pad with zeros, but the cases only shorten.
VxlBytes Cut(VxlBytes bytes, std::size_t n) {
  bytes.resize(n);
  return bytes;
}

class VXLGProbeTest : public PluginUnitTest {
 protected:
  // Data forks are opened under this suite's own name.
  DataForks forks{"format-probe"};
};

TEST_F(VXLGProbeTest, LearnsTheHeaderOfNativeFilesAndFailsOnceWhereItCannot) {
  WrittenFile tiled;
  // The 30,000-byte chunk sits in the header, so layer 0 alone exceeds 10,240 bytes.
  const VxlBytes tiledBytes = WriteNative(GrayWith({Chunk(kImageResourcesKey, NoiseBytes(30000, 5))}), &tiled);
  // The header holds the large chunk: the first pass cannot hold it.
  ASSERT_GT(tiled.layer0Length, 10240u);
  WrittenFile small;
  const VxlBytes smallBytes = WriteNative(GrayWith({}), &small);
  // Small enough for a single read pass to take the whole file.
  ASSERT_LT(smallBytes.size(), 1024u);
  // A host chunk with 0 as its first field is accepted. The case with 1 there fails as a future
  // version (-8504).
  const VxlBytes hostChunk = HostChunkBytes(0, 8, 300u << 16, 150u << 16);
  // The PNG signature followed by the start of an IHDR chunk: sixteen bytes of a foreign file.
  const VxlBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

  struct Case {
    const char* name;
    VxlBytes bytes;
    std::int16_t code;  // 0: no failure
    std::string unit;
    std::int32_t line;
    std::vector<std::string> messages;
    bool isNative;
    bool complete;
    bool chunkPresent;
  };
  // Cut files keep isNative, since their signature is intact, but fail -30501 where the header
  // cannot complete. A host chunk cut to 16 of its 20 bytes is dropped without failing. Four bytes
  // leave the file unjudged, while seven fail in the signature probe itself.
  const Case cases[] = {
      {"a file shorter than 1,024 bytes", smallBytes, 0, "", 0, {}, true, true, false},
      {"a header longer than the first pass", tiledBytes, 0, "", 0, {}, true, true, false},
      {"the host chunk", WriteNative(GrayWith({Chunk(kHostChunkKey, hostChunk)})), 0, "", 0, {}, true, true, true},
      {"a host chunk of 16 bytes is ignored",
       WriteNative(GrayWith({Chunk(kHostChunkKey, Cut(hostChunk, 16))})), 0, "", 0, {}, true, true, false},
      {"the host chunk after others", WriteNative(GrayWith({Chunk(0x78787801, {1, 2}), Chunk(0x78787802, {3}), Chunk(kHostChunkKey, hostChunk)})),
       0, "", 0, {}, true, true, true},
      // Only the first host chunk counts: a whole one after a short one is not read.
      {"a host chunk of 16 bytes before a whole one",
       WriteNative(GrayWith({Chunk(kHostChunkKey, Cut(hostChunk, 16)), Chunk(kHostChunkKey, hostChunk)})), 0, "", 0, {}, true,
       true, false},
      {"the host chunk of a newer writer",
       WriteNative(GrayWith({Chunk(kHostChunkKey, HostChunkBytes(1, 1, 72u << 16, 72u << 16))})), -8504, "VXLGUtil",
       549, {kFutureVersion}, true, false, false},
      {"the whole layer 0 and no more", Cut(smallBytes, small.layer0Length), 0, "", 0, {}, true, true, false},
      {"cut inside the header", Cut(smallBytes, small.layer0Length - 1), -30501, "VXLGUtil", 604,
       {kProgramProblem + " (-30501)"}, true, false, false},
      {"cut after the signature", Cut(smallBytes, 8), -30501, "VXLGUtil", 604, {kProgramProblem + " (-30501)"}, true,
       false, false},
      {"a large header cut short", Cut(tiledBytes, tiled.layer0Length - 100), -30501, "VXLGUtil", 604,
       {kProgramProblem + " (-30501)"}, true, false, false},
      {"a chunk that runs past the end", LongChunkFile(64 * 1024), -30501, "VXLGUtil", 604,
       {kProgramProblem + " (-30501)"}, true, false, false},
      {"chunks without end", ManyChunksFile(64 * 1024), -30501, "VXLGUtil", 604, {kProgramProblem + " (-30501)"},
       true, false, false},
      {"not a native file", png, 0, "", 0, {}, false, false, false},
      {"four bytes say nothing", Cut(smallBytes, 4), 0, "", 0, {}, false, false, false},
      {"seven bytes fail in the signature probe", Cut(smallBytes, 7), -18057, "VXLGGlue", 164,
       {kCodecProblem + " (-18057)"}, false, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    robot.Clear();
    // A fresh file name per case, so each case gets its own fork.
    const std::intptr_t fork = forks.Open(L"probe" + std::to_wstring(n++) + L".vxl", c.bytes);
    VXLGProbeResult result{};
    // Failure captures the thrown code, unit and line; a code of 0 means nothing was thrown.
    const Thrown t = Failure([&] { ProbeVXLGFile(fork, &result); });
    EXPECT_EQ(t.code, c.code) << c.name;
    EXPECT_EQ(t.unit, c.unit) << c.name;
    EXPECT_EQ(t.line, c.line) << c.name;
    EXPECT_EQ(Messages(), c.messages) << c.name;
    // The file length is filled in on every way out, failures included.
    EXPECT_EQ(result.fileLength, std::int32_t(c.bytes.size())) << c.name;
    EXPECT_EQ(result.isNative, c.isNative) << c.name;
    // Stays 0 even for the newer writer, whose case throws instead.
    EXPECT_EQ(result.newerVersion, 0) << c.name;
    EXPECT_EQ(result.headerComplete, c.complete) << c.name;
    EXPECT_EQ(result.chunkPresent, c.chunkPresent) << c.name;
    // The image information is checked only where the header was read in full.
    if (c.complete) {
      EXPECT_EQ(result.fileInfo.imageCount, 1u) << c.name;
      EXPECT_EQ(result.imageInfo.width, 24) << c.name;
      EXPECT_EQ(result.imageInfo.height, 16) << c.name;
      EXPECT_EQ(result.imageInfo.layout, 14) << c.name;
    }
    EXPECT_EQ(OwnBlocks(), 0) << c.name;  // the read buffer is gone on every way out
  }
}

TEST_F(VXLGProbeTest, KeepsTheHostChunkAndEstimatesTheDecodedSize) {
  const VxlBytes chunk = HostChunkBytes(0, 8, 300u << 16, 150u << 16);
  const std::intptr_t fork = forks.Open(L"chunk.vxl", WriteNative(GrayWith({Chunk(kHostChunkKey, chunk)}, 2)));
  VXLGProbeResult result{};
  ProbeVXLGFile(fork, &result);
  ASSERT_EQ(result.chunkPresent, 1);
  EXPECT_EQ(VxlBytes(result.chunk.bytes, result.chunk.bytes + 20), chunk);
  EXPECT_EQ(HostImageChunkMode(result.chunk), 8);
  EXPECT_EQ(HostImageChunkHorizontal(result.chunk), 300 << 16);
  EXPECT_EQ(HostImageChunkVertical(result.chunk), 150 << 16);
  EXPECT_EQ(result.imageInfo.extraCount, 2);
  EXPECT_EQ(result.estimatedSize, 24 * 16 * (1 + 2));  // gray and two extra channels, a byte each
}

TEST_F(VXLGProbeTest, ReadsInPassesThatGrow) {
  // A megabyte whose header never completes: passes that start at 2 KB and double hand the
  // bytes to the decoder a handful of times, and the buffer grows as often; passes of 2 KB
  // would do both some 500 times, copying and parsing the bytes read so far each time.
  const std::intptr_t fork = forks.Open(L"long.vxl", LongChunkFile(1 << 20));
  StandInRenderer::Install({});
  // Resets the meter so that its attempt count covers only this probe.
  host::KernelSeams::ResetLimits();
  VXLGProbeResult result{};
  EXPECT_EQ(Failure([&] { ProbeVXLGFile(fork, &result); }).code, -30501);
  StandInRenderer::Remove();
  // Doubling from 2 KB reaches 1 MB after 2, 4, …, 1024 KB: ten passes, so 12 leaves slack.
  EXPECT_LE(StandInRenderer::Log().inputs, 12);
  EXPECT_LE(host::KernelSeams::Meter().attempts, 12);
  EXPECT_EQ(OwnBlocks(), 0);
}

TEST_F(VXLGProbeTest, OwnMemoryThatRunsOutFailsAsOutOfMemory) {
  const VxlBytes large = WriteNative(GrayWith({Chunk(kImageResourcesKey, NoiseBytes(30000, 5))}));
  struct Case {
    const char* name;
    std::int64_t room;  // own bytes the probe may take
    std::int32_t line;
  };
  // The two rooms differ in which of the probe's allocations fails, and each failure is thrown
  // from its own line.
  const Case cases[] = {
      {"no room for the first pass", 5000, 107},
      {"no room to grow", 16000, 117},
  };
  int n = 0;
  for (const Case& c : cases) {
    robot.Clear();
    const std::intptr_t fork = forks.Open(L"room" + std::to_wstring(n++) + L".vxl", large);
    host::KernelSeams::ResetLimits();
    // The cap counts from the bytes already live, so only the probe's own new bytes use up the
    // room.
    host::KernelSeams::Meter().cap = host::KernelSeams::Meter().liveBytes + c.room;
    VXLGProbeResult result{};
    const Thrown t = Failure([&] { ProbeVXLGFile(fork, &result); });
    // Reset at once, so the checks and the teardown can allocate freely.
    host::KernelSeams::ResetLimits();
    EXPECT_EQ(t.code, -108) << c.name;
    EXPECT_EQ(t.unit, "WinGlue") << c.name;
    EXPECT_EQ(t.line, c.line) << c.name;
    EXPECT_EQ(Messages(), std::vector<std::string>{kOpening + "there is not enough RAM available. (-108)"}) << c.name;
    // The read buffer is freed even when an allocation fails.
    EXPECT_EQ(OwnBlocks(), 0) << c.name;
  }
}

TEST_F(VXLGProbeTest, ChecksThatTheDataForkHoldsANativeFile) {
  WrittenFile written;
  const VxlBytes bytes = WriteNative(GrayWith({}), &written);
  struct Case {
    const char* name;
    VxlBytes bytes;
    std::int16_t code;
    std::int32_t line;
    std::vector<std::string> messages;
  };
  // A file that is not native fails at a different line than a native header that was cut short.
  const Case cases[] = {
      {"native", bytes, 0, 0, {}},
      {"not native", VxlBytes(100, 'x'), -30501, 626, {kProgramProblem + " (-30501)"}},
      {"header cut short", Cut(bytes, written.layer0Length - 1), -30501, 604, {kProgramProblem + " (-30501)"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    robot.Clear();
    const std::intptr_t fork = forks.Open(L"check" + std::to_wstring(n++) + L".vxl", c.bytes);
    const Thrown t = Failure([&] { CheckVXLGFile(fork); });
    EXPECT_EQ(t.code, c.code) << c.name;
    EXPECT_EQ(t.line, c.line) << c.name;
    EXPECT_EQ(Messages(), c.messages) << c.name;
  }
}

TEST_F(VXLGProbeTest, ProbesBytesInMemory) {
  const VxlBytes bytes = WriteNative(GrayWith({}));
  EXPECT_TRUE(IsVXLGData(bytes.data(), std::int32_t(bytes.size())));
  // The eight signature bytes alone are enough for this check.
  EXPECT_TRUE(IsVXLGData(bytes.data(), 8));
  const char png[] = "\x89PNG\r\n\x1a\n";
  // Both start true, so false afterwards shows the probe wrote them.
  bool isNative = true, newer = true;
  ProbeVXLGBuffer(png, 8, &isNative, &newer);
  EXPECT_FALSE(isNative);
  EXPECT_FALSE(newer);
  EXPECT_TRUE(robot.seen().empty());
}

TEST_F(VXLGProbeTest, HeaderLengthIsTheFirstLayer) {
  TestFile file = OneImageFile(ModelRgb, 70, 50, 1, 4);
  // Tiles and a progress table put bytes after layer 0, so the header is shorter than the file.
  file.tileSide = 32;
  file.progressTable = true;
  WrittenFile written;
  const VxlBytes bytes = WriteNative(file, &written);
  ASSERT_GT(written.layer0Length, 8u);
  ASSERT_LT(written.layer0Length, bytes.size());
  EXPECT_EQ(GetVXLGHeaderLength(bytes.data(), std::int32_t(bytes.size())), written.layer0Length);
  // A prefix that holds the layer-0 length tells it too; the signature alone does not.
  EXPECT_EQ(GetVXLGHeaderLength(bytes.data(), 64), written.layer0Length);
  EXPECT_EQ(GetVXLGHeaderLength(bytes.data(), 8), 0u);
}

}  // namespace
}  // namespace ov::format
