// The crop preview of a FIF file: decoded once by fxdec32 straight at the preview's size,
// shown as fxdec32's own decode at that size, and nothing left once the preview is closed.
#include "plugin/format/dialogs/ThumbnailItem.h"
#include "plugin/format/entry/FormatState.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/FifUnitTest.h"

namespace ov::format {
namespace {

using ThumbnailFifTest = FifUnitTest;

TEST_F(ThumbnailFifTest, AFifPreviewIsDecodedAtItsSizeAndFreedWhenClosed) {
  const FifBytes& stream = FifSample("astronaut.png", 240, 160);  // shown at 119 x 79
  SourceInfo source{};
  source.storedWidth = 240;
  source.storedHeight = 160;
  source.modeKey = kModeRgb;
  source.fileData = stream.data();
  source.fileLength = std::int32_t(stream.size());
  source.fileKind = kFifFile;
  ReadRequest request{};
  ReadDialogRecord record{};
  record.request = &request;
  record.source = &source;
  record.cropRight = 240;
  record.cropBottom = 160;
  testing::RecordingParent parent(300, 300);
  HWND preview = CreateThumbnailItem(parent.window, 10, 10, 125, 125, 700, &record);
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(Messages().empty());
  RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_EQ(services.displayedWidth, 119);
  ASSERT_EQ(services.displayedHeight, 79);
  // Only one decode, at the preview's size.
  int decodes = 0;
  for (const RecordedCall& call : decoder->Calls()) decodes += call.ordinal == 14;
  EXPECT_EQ(decodes, 1);
  EXPECT_EQ(services.displayed, ReferenceDecode(stream, 119, 79));
  EXPECT_TRUE(robot.SaveScreenshot(parent.window, "thumbnail-fif"));
  DestroyWindow(preview);
  EXPECT_EQ(decoder->LiveHandles(), 0);
  EXPECT_EQ(OwnBlocks(), 0);
  EXPECT_EQ(services.Counters().liveBuffers, 0);
}

}  // namespace
}  // namespace ov::format
