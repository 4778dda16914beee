// The wrappers of the codec's encoder operations and the encoder holder: each failure is
// shown once and thrown with the wrapper's line, and each block goes out with its own size.
#include "codec/engine/EncoderInterface.h"
#include "codec/engine/HandleTable.h"
#include "plugin/format/codec/VXLGGlue.h"
#include "tests/plugin/format/CodecGlueTest.h"

namespace ov::format {
namespace {

class VXLGEncoderGlueTest : public CodecGlueTest {};

TEST_F(VXLGEncoderGlueTest, EachEncoderWrapperReportsOnceAndThrowsWithItsLine) {
  std::int32_t closed = 0;
  ASSERT_EQ(VXLGOpenEncoder(&closed), 0);
  ASSERT_EQ(VXLGCloseEncoder(closed), 0);
  VXLGEncodeStepParams step{};
  VXLGEncodeResult result{};
  VXLGEncodedData encoded{};
  VXLGEncodeOutput output{};
  VXLGEncodeImage image{};
  VXLGChunkWrite chunk{};
  VXLGEncodeOptions options{};
  ExpectEachReportsOnce({
      {"close", [&] { vxlg::CloseEncoder(closed); }, 179},
      {"encode step", [&] { vxlg::EncodeStep(closed, &step); }, 189},
      {"finish", [&] { vxlg::FinishEncode(closed, &result); }, 199},
      {"read encoded", [&] { vxlg::ReadEncoded(closed, &encoded); }, 209},
      {"output", [&] { vxlg::SetEncoderOutput(closed, &output); }, 228},
      {"add image", [&] { vxlg::AddImage(closed, &image); }, 238},
      {"write chunk", [&] { vxlg::WriteChunk(closed, &chunk); }, 248},
      {"options", [&] { vxlg::SetEncoderOptions(closed, &options); }, 258},
  });
}

TEST_F(VXLGEncoderGlueTest, AnEncoderThatCannotBeOpenedFailsAsTheCodecsLackOfMemory) {
  const Thrown t = FailureWithEveryContextOpen(VXLGOpenEncoder, VXLGCloseEncoder, [] { vxlg::OpenEncoder(); });
  EXPECT_EQ(t.code, -18004);
  EXPECT_EQ(t.line, 218);
}

TEST_F(VXLGEncoderGlueTest, TheHolderSizesItsBlocksAndClosesItsEncoder) {
  std::int32_t handle = 0;
  {
    VXLGEncoderHandle encoder;
    handle = encoder.handle();
    // Blocks the caller left with a wrong size field: the codec would refuse each (-18014).
    VXLGEncodeOutput output{};
    output.size = 0x7777;
    output.imageCount = 1;
    encoder.SetOutput(&output);
    VXLGEncodeOptions options{};
    options.size = 0x7777;
    encoder.SetOptions(&options);
    EXPECT_NE(ResolveHandle(handle, kEncoderTag), nullptr);
  }
  EXPECT_EQ(ResolveHandle(handle, kEncoderTag), nullptr);
  EXPECT_TRUE(robot.seen().empty());
}

}  // namespace
}  // namespace ov::format
