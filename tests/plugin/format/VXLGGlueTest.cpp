// The wrappers of the codec's decoder operations and the decoder holder: each failure is
// shown once and thrown with the wrapper's line, each block goes out with its own size, a
// foreign file is no failure of the signature probe, and chunks are found by their type.
#include <cstring>

#include "codec/engine/DecoderInterface.h"
#include "plugin/format/codec/VXLGGlue.h"
#include "tests/plugin/format/CodecGlueTest.h"
#include "tests/plugin/format/NativeFiles.h"
#include "tests/plugin/format/StandInRenderer.h"

namespace ov::format {
namespace {

using ov::testing::OneImageFile;
using ov::testing::TestFile;

class VXLGGlueTest : public CodecGlueTest {
 protected:
  void TearDown() override {
    StandInRenderer::Remove();
    CodecGlueTest::TearDown();
  }
};

// A handle that was valid once and is refused now.
std::int32_t ClosedDecoder() {
  std::int32_t handle = 0;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros can only return from functions
  // returning void. Opening and then closing leaves a handle number that the table no longer
  // resolves.
  EXPECT_EQ(VXLGOpenDecoder(&handle), 0);
  EXPECT_EQ(VXLGCloseDecoder(handle), 0);
  return handle;
}

TEST_F(VXLGGlueTest, EachDecoderWrapperReportsOnceAndThrowsWithItsLine) {
  // Each wrapper gets the closed handle, so each fails on the handle and must show exactly one
  // message and throw with its own line.
  const std::int32_t closed = ClosedDecoder();
  // Zero-filled blocks are enough here, because the failure under test comes from the handle and
  // not from the block's contents.
  VXLGDecodeStepParams step{};
  VXLGChunkInfo chunkInfo{};
  VXLGChunkData chunkData{};
  VXLGFileInfo file{};
  VXLGImageInfo image{};
  VXLGInputParams input{};
  VXLGDecodeParams decode{};
  ExpectEachReportsOnce({
      {"close", [&] { vxlg::CloseDecoder(closed); }, 26},
      {"decode step", [&] { vxlg::DecodeStep(closed, &step); }, 36},
      {"end decode", [&] { vxlg::EndDecode(closed); }, 45},
      {"chunk information", [&] { vxlg::GetChunkInfo(closed, &chunkInfo); }, 95},
      {"read chunk", [&] { vxlg::ReadChunk(closed, &chunkData); }, 105},
      {"file information", [&] { vxlg::GetFileInfo(closed, &file); }, 115},
      {"image information", [&] { vxlg::GetImageInfo(closed, &image); }, 125},
      {"input", [&] { vxlg::SetDecoderInput(closed, &input); }, 144},
      {"start decode", [&] { vxlg::StartDecode(closed, &decode); }, 154},
  });
}

TEST_F(VXLGGlueTest, ADecoderThatCannotBeOpenedFailsAsTheCodecsLackOfMemory) {
  // The codec keeps a bounded number of contexts alive at once.
  const Thrown t = FailureWithEveryContextOpen(VXLGOpenDecoder, VXLGCloseDecoder, [] { vxlg::OpenDecoder(); });
  EXPECT_EQ(t.code, -18004);
  EXPECT_EQ(t.line, 134);
  // -18004 is reported as lack of RAM, with the code in parentheses, as a single message.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Orvanta Message:\n\nFailed because there is not enough RAM available. (-18004)"});
}

TEST_F(VXLGGlueTest, EveryBlockGoesOutWithItsOwnSize) {
  // Blocks the caller left with a wrong size field: the codec would refuse each (-18014).
  const VxlBytes bytes = WriteNative(OneImageFile(ModelRgb, 24, 16, 1, 2));
  StandInRenderer::Install({});
  VXLGDecoderHandle decoder;
  // Every block below starts with this wrong size. The holder must put the block's true size in
  // before each call, or the codec refuses the call and the robot records a message.
  constexpr std::int32_t kWrong = 0x7777;
  VXLGInputParams input{};
  input.size = kWrong;
  input.byteCount = std::uint32_t(bytes.size());
  input.data = bytes.data();
  decoder.SetInput(&input);
  // The input went through despite the wrong size, as the status the codec filled in shows.
  EXPECT_EQ(input.status, 3);
  VXLGFileInfo file{};
  file.size = kWrong;
  decoder.GetFileInfo(&file);
  EXPECT_EQ(file.imageCount, 1u);
  VXLGImageInfo image{};
  image.size = kWrong;
  decoder.GetImageInfo(&image);
  EXPECT_EQ(image.width, 24);
  VXLGDecodeParams decode{};
  decode.size = kWrong;
  decode.outputWidth = 24;
  decode.outputHeight = 16;
  // 0x2100 is the three-byte RGB format (see the mode-key cases of the read test), matching the 24
  // × 16 × 3 = 1152-byte buffer with rows of 72 bytes.
  decode.pixelFormat = 0x2100;
  decode.scaleMethod = 16;
  decoder.StartDecode(&decode);
  std::vector<std::uint8_t> buffer(24 * 16 * 3);
  void* planes[1] = {buffer.data()};
  const std::int32_t strides[1] = {24 * 3};
  VXLGDecodeStepParams step{};
  step.size = kWrong;
  step.planes = planes;
  step.strides = strides;
  step.stepMode = 2;
  decoder.DecodeStep(&step);
  EXPECT_EQ(StandInRenderer::Log().stepModes.size(), 1u);
  decoder.EndDecode();
  // No message at all means the codec accepted every block.
  EXPECT_TRUE(robot.seen().empty());
}

TEST_F(VXLGGlueTest, TheSignatureProbeTakesAForeignFileQuietly) {
  const VxlBytes vxl = WriteNative(OneImageFile(ModelGray8, 8, 8));
  // The eight-byte PNG signature: a well-formed start of another format.
  const char png[] = "\x89PNG\r\n\x1a\n";
  struct Case {
    const char* name;
    const void* data;
    std::uint32_t size;
    std::int32_t result;  // returned
    std::int16_t thrown;
    std::int32_t isOurs;
  };
  // A foreign signature comes back as a return value (-18005) and is not thrown. Seven bytes and a
  // null pointer are thrown instead.
  const Case cases[] = {
      {"native", vxl.data(), 8, 0, 0, 1},
      {"foreign", png, 8, -18005, 0, 0},
      {"too short to tell", vxl.data(), 7, 0, -18057, 0},
      {"no bytes", nullptr, 8, 0, -18000, 0},
  };
  for (const Case& c : cases) {
    robot.Clear();
    // Sentinels that the probe must overwrite, so the checks show that it wrote both.
    std::int32_t isOurs = -1, result = 1;
    const Thrown t = Failure([&] { result = vxlg::ProbeSignature(c.data, c.size, &isOurs); });
    EXPECT_EQ(t.code, c.thrown) << c.name;
    // A throw skips the assignment in the lambda, so the returned value and isOurs are compared
    // only when nothing was thrown.
    if (c.thrown == 0) {
      EXPECT_EQ(result, c.result) << c.name;
      EXPECT_EQ(isOurs, c.isOurs) << c.name;
      EXPECT_TRUE(robot.seen().empty()) << c.name;
    } else {
      // Every thrown case carries the probe wrapper's line and one codec-problem message ending in
      // its code.
      EXPECT_EQ(t.line, 164) << c.name;
      EXPECT_EQ(Messages(), std::vector<std::string>{kCodecProblem + " (" + std::to_string(c.thrown) + ")"}) << c.name;
    }
  }
}

TEST_F(VXLGGlueTest, QuietScopesThrowTheirCodesWithoutAMessage) {
  const std::int32_t closed = ClosedDecoder();
  VXLGFileInfo file{};
  {
    // -18001, which a closed handle yields here, is in this list, so the call below throws it
    // silently.
    QuietCodecResults quiet({-18057, -18001});
    EXPECT_EQ(Failure([&] { vxlg::GetFileInfo(closed, &file); }).code, -18001);
    EXPECT_TRUE(robot.seen().empty());
    {
      // The innermost scope decides.
      QuietCodecResults inner({-18054});
      // The inner list lacks -18001, so the message is shown again while the outer scope still
      // lives: the lists are not merged.
      EXPECT_EQ(Failure([&] { vxlg::GetFileInfo(closed, &file); }).code, -18001);
      EXPECT_EQ(robot.seen().size(), 1u);
    }
    // Cleared so that the next check sees only what follows the inner scope.
    robot.Clear();
    // With the inner scope gone, the outer list is in force again.
    EXPECT_EQ(Failure([&] { vxlg::GetFileInfo(closed, &file); }).code, -18001);
    EXPECT_TRUE(robot.seen().empty());
  }
  // Outside every scope, the code is shown once more.
  EXPECT_EQ(Failure([&] { vxlg::GetFileInfo(closed, &file); }).code, -18001);
  EXPECT_EQ(Messages(), std::vector<std::string>{kCodecProblem + " (-18001)"});
}

TEST_F(VXLGGlueTest, TheHolderFindsFileChunksByType) {
  TestFile file = OneImageFile(ModelGray8, 16, 16);
  // The file chunks get indices 0 to 3, with two chunks of one type at 1 and 2; the first of these
  // is empty.
  file.chunks = {Chunk(0x41414141, {1, 2, 3}), Chunk(0x3842494D, {}), Chunk(0x3842494D, {9, 9}),
                 Chunk(0x69434370, NoiseBytes(300, 7))};
  file.images[0].chunks = {Chunk(0x6F763223, VxlBytes(20, 1))};  // of the image, not the file
  const VxlBytes bytes = WriteNative(file);
  VXLGDecoderHandle decoder;
  VXLGInputParams input{};
  input.byteCount = std::uint32_t(bytes.size());
  input.data = bytes.data();
  decoder.SetInput(&input);

  struct Case {
    std::uint32_t type;
    std::int32_t index;
    VxlBytes bytes;
  };
  // FindChunk gives the index of the first file chunk of a type, or -1. ChunkSize is 0 for a type
  // with no chunk. The image's own chunk type counts as absent.
  const Case cases[] = {
      {0x41414141, 0, {1, 2, 3}},
      {0x3842494D, 1, {}},  // the first of that type, although empty
      {0x69434370, 3, NoiseBytes(300, 7)},
      {0x6F763223, -1, {}},
      {0x42424242, -1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoder.FindChunk(c.type), c.index) << std::hex << c.type;
    EXPECT_EQ(decoder.ChunkSize(c.type), c.bytes.size()) << std::hex << c.type;
    // Four extra bytes of 0xEE act as a guard: any byte written past the chunk's size would change
    // them.
    VxlBytes copy(c.bytes.size() + 4, 0xEE);
    // True only when a chunk of the type exists, even an empty one, which copies nothing.
    EXPECT_EQ(decoder.ReadChunkByType(c.type, copy.data()), c.index >= 0) << std::hex << c.type;
    EXPECT_EQ(VxlBytes(copy.begin(), copy.begin() + std::ptrdiff_t(c.bytes.size())), c.bytes) << std::hex << c.type;
    EXPECT_EQ(VxlBytes(copy.end() - 4, copy.end()), VxlBytes(4, 0xEE)) << std::hex << c.type;  // nothing beyond
  }
  EXPECT_TRUE(robot.seen().empty());
}

TEST_F(VXLGGlueTest, TheHolderClosesItsDecoderAlsoWhenUnwinding) {
  std::int32_t handle = 0;
  try {
    VXLGDecoderHandle decoder;
    handle = decoder.handle();
    // ASSERT leaves the test at once on failure, before the throw.
    ASSERT_NE(ResolveContext<DecodeContext>(handle), nullptr);
    // The throw unwinds the scope, so only the holder's destructor can close the decoder.
    throw CException(-1, "test", 1);
  } catch (const CException&) {
  }
  EXPECT_EQ(ResolveContext<DecodeContext>(handle), nullptr);
  {
    // Leaving the scope normally must close the decoder as well.
    VXLGDecoderHandle decoder;
    handle = decoder.handle();
  }
  EXPECT_EQ(ResolveContext<DecodeContext>(handle), nullptr);
}

}  // namespace
}  // namespace ov::format
