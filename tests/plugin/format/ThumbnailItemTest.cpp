// The open dialog's crop preview under Xvfb, in a plain parent window and driven by messages:
// the tint outside the crop as the host was asked to display it and as the window shows it,
// edges, corners and moves dragged with the record and the parent following, the bytes a
// native preview decodes from, a file that cannot be decoded, and nothing left after close.
#include <new>
#include <string>
#include <vector>

#include "codec/engine/DecodeContext.h"
#include "codec/engine/HandleTable.h"
#include "codec/format/VxlLayout.h"
#include "plugin/format/codec/VXLGGlue.h"
#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/ThumbnailDecode.h"
#include "plugin/format/dialogs/ThumbnailItem.h"
#include "plugin/format/entry/FormatState.h"
#include "tests/plugin/format/DialogKitSupport.h"
#include "tests/plugin/format/NativeFiles.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

using testing::At;
using testing::RecordingParent;
using testing::Screen;

constexpr int kPreviewId = 700;

// A 2000 x 1000 RGB file: the preview shows it at 119 x 59 (scale 119 / 2000), 30 rows down.
const VxlBytes& WideFile() {
  static const VxlBytes bytes = WriteNative(ov::testing::OneImageFile(ModelRgb, 2000, 1000, 0, 7));
  return bytes;
}

// Preview coordinates to the window's: the frame is 3 pixels, the picture 30 rows down.
LPARAM PreviewAt(int px, int py) { return At(px + 3, py + 3 + 30); }

class ThumbnailItemTest : public PluginUnitTest {
 protected:
  void SetUp() override {
    PluginUnitTest::SetUp();
    robot.SetAnswer([this](HWND dialog, const host::SeenDialog& seen) {
      ++boxes;
      host::DialogRobot::PressDefault(dialog, seen);
    });
  }
  // The record of a dialog just opened on the bytes: the whole image as the crop.
  void Open(const VxlBytes& bytes, std::int16_t width, std::int16_t height, ModeKey key = kModeRgb) {
    source = SourceInfo{};
    source.storedWidth = width;
    source.storedHeight = height;
    source.modeKey = key;
    source.fileData = bytes.data();
    source.fileLength = std::int32_t(bytes.size());
    source.fileKind = kNativeFile;
    record = ReadDialogRecord{};
    record.request = &request;
    record.source = &source;
    record.cropRight = width;
    record.cropBottom = height;
    record.workingScale = record.horizontalScale = record.verticalScale = 1.0;
    services.displayed.clear();
    preview = CreateThumbnailItem(parent.window, 440, 118, 125, 125, kPreviewId, &record);
    ASSERT_NE(preview, nullptr);
    parent.commands.clear();
  }
  void SetEdge(PreviewEdge edge, std::int32_t value) { SendMessageA(preview, kPreviewSetCropEdge, edge, value); }
  // What the host was last asked to display, after a fresh paint.
  std::vector<std::uint8_t> Displayed() {
    services.displayed.clear();
    RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return services.displayed;
  }
  void Mouse(UINT message, WPARAM keys, LPARAM at) { SendMessageA(preview, message, keys, at); }
  void Drag(std::initializer_list<std::pair<int, int>> path) {
    for (const auto& [px, py] : path) Mouse(WM_MOUSEMOVE, MK_LBUTTON, PreviewAt(px, py));
  }
  int Dragged() const {
    int n = 0;
    for (const auto& c : parent.commands) {
      EXPECT_EQ(c.id, kPreviewId);
      EXPECT_EQ(c.code, kPreviewCropDragged);
      EXPECT_EQ(c.lParam, reinterpret_cast<LPARAM>(preview));
      ++n;
    }
    return n;
  }
  void ExpectCrop(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const char* name) {
    EXPECT_EQ(record.cropLeft, l) << name;
    EXPECT_EQ(record.cropTop, t) << name;
    EXPECT_EQ(record.cropRight, r) << name;
    EXPECT_EQ(record.cropBottom, b) << name;
  }

  RecordingParent parent{700, 400};
  ReadRequest request{};
  SourceInfo source{};
  ReadDialogRecord record{};
  HWND preview = nullptr;
  int boxes = 0;
};

// Which preview columns of a 119 x 59 picture are tinted against the untinted one: -1 for a
// column that is neither all untouched nor all tinted.
std::vector<int> TintedColumns(const std::vector<std::uint8_t>& plain, const std::vector<std::uint8_t>& shown,
                               int width, int height) {
  std::vector<int> columns(width, 0);
  for (int x = 0; x < width; ++x) {
    int untouched = 0, tinted = 0;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* a = &plain[(std::size_t(y) * width + x) * 3];
      const std::uint8_t* b = &shown[(std::size_t(y) * width + x) * 3];
      untouched += a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
      tinted += a[0] == b[0] && b[1] == (a[1] > 50 ? a[1] - 50 : 0) && b[2] == (a[2] > 50 ? a[2] - 50 : 0);
    }
    // A pixel whose green and blue are both 0 counts both ways.
    columns[x] = untouched == height && tinted < height ? 0 : tinted == height && untouched < height ? 1 : -1;
  }
  return columns;
}

TEST_F(ThumbnailItemTest, TheCropOfTheLeftHalfLeaves59ColumnsUntintedAnd60Tinted) {
  Open(WideFile(), 2000, 1000);
  EXPECT_EQ(boxes, 0);
  const std::vector<std::uint8_t> plain = Displayed();  // the whole image: nothing tinted
  ASSERT_EQ(services.displayedWidth, 119);
  ASSERT_EQ(services.displayedHeight, 59);
  const Screen plainScreen(preview);
  ASSERT_TRUE(plainScreen.ok);

  record.cropRight = 1000;
  SetEdge(kPreviewRight, 1000);  // 1000 x 119 / 2000 = 59.5: column 59 on
  const std::vector<std::uint8_t> shown = Displayed();
  ASSERT_EQ(shown.size(), plain.size());
  const std::vector<int> columns = TintedColumns(plain, shown, 119, 59);
  int untinted = 0, tinted = 0, mixed = 0;
  for (int x = 0; x < 119; ++x) {
    untinted += columns[x] == 0 && x < 59;
    tinted += columns[x] == 1 && x >= 59;
    mixed += columns[x] == -1;
  }
  EXPECT_EQ(untinted, 59);
  EXPECT_EQ(tinted, 60);
  EXPECT_EQ(mixed, 0);

  // The window shows the same picture inside its frame: 3 pixels in, 30 rows down.
  const Screen screen(preview);
  ASSERT_TRUE(screen.ok);
  EXPECT_TRUE(robot.SaveScreenshot(parent.window, "thumbnail-left-half"));
  int wrong = 0;
  for (int y = 0; y < 59; ++y)
    for (int x = 0; x < 119; ++x) {
      const std::uint8_t* p = &shown[(std::size_t(y) * 119 + x) * 3];
      wrong += screen.At(x + 3, y + 33) != testing::Rgb{p[0], p[1], p[2]};
    }
  EXPECT_EQ(wrong, 0);
  // Above and below the picture the window's own background is not painted over by it.
  EXPECT_EQ(screen.At(60, 20), plainScreen.At(60, 20));
  // The frame: dark along the top and left, light along the bottom and right.
  EXPECT_EQ(screen.At(40, 0), testing::RgbOf(kSunkenDark));
  EXPECT_EQ(screen.At(0, 40), testing::RgbOf(kSunkenDark));
  EXPECT_EQ(screen.At(40, 123), testing::RgbOf(kSunkenLight));
}

TEST_F(ThumbnailItemTest, DragsMoveTheCropAndTellTheParent) {
  // Independent of the code: a preview pixel stands for 2000 / 119 image pixels.
  const auto image = [](int preview) { return preview * 2000 / 119; };
  const HCURSOR westEast = LoadCursorA(nullptr, IDC_SIZEWE);

  {  // The right edge of the whole crop dragged in one pixel at a time.
    Open(WideFile(), 2000, 1000);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, PreviewAt(119, 30));
    for (int px = 118; px >= 100; --px) Drag({{px, 30}});
    EXPECT_EQ(GetCursor(), westEast);
    Mouse(WM_LBUTTONUP, 0, PreviewAt(100, 30));
    ExpectCrop(0, 0, image(100), 1000, "right edge");
    EXPECT_EQ(Dragged(), 19);
    EXPECT_EQ(GetCapture(), nullptr);
    Drag({{90, 30}});  // released: nothing follows
    ExpectCrop(0, 0, image(100), 1000, "after release");
    DestroyWindow(preview);
  }
  {  // A crop of the left half moved right: it stops with its right edge at the preview's end.
    Open(WideFile(), 2000, 1000);
    const std::vector<std::uint8_t> plain = Displayed();
    record.cropRight = 1000;
    SetEdge(kPreviewRight, 1000);  // preview 0 to 59
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, PreviewAt(30, 30));
    Drag({{50, 30}, {80, 30}, {200, 40}});
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEALL));
    Mouse(WM_LBUTTONUP, 0, PreviewAt(200, 40));
    // Left 119 - 59 = 60; the image width kept, so the right end passes the image.
    ExpectCrop(image(60), 0, image(60) + 1000, 1000, "move");
    EXPECT_EQ(Dragged(), 3);
    // The picture agrees: columns 60 to 118 untinted, the rest tinted.
    const std::vector<int> columns = TintedColumns(plain, Displayed(), 119, 59);
    for (int x = 0; x < 119; ++x) EXPECT_EQ(columns[x], x < 60 ? 1 : 0) << x;
    DestroyWindow(preview);
  }
  {  // A press on the top-left corner drags two edges. The first step stays near the
     // corner: away from the edges of a whole crop a move drags nothing.
    Open(WideFile(), 2000, 1000);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, PreviewAt(1, 2));
    EXPECT_EQ(GetCapture(), preview);
    Drag({{2, 2}, {10, 5}});
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZENWSE));
    Mouse(WM_LBUTTONUP, 0, PreviewAt(10, 5));
    ExpectCrop(image(10), image(5), 2000, 1000, "corner");
    EXPECT_EQ(Dragged(), 2);
    DestroyWindow(preview);
  }
  {  // A press inside the whole crop does nothing, and neither do the moves after it.
    Open(WideFile(), 2000, 1000);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, PreviewAt(60, 30));
    EXPECT_NE(GetCapture(), preview);
    Drag({{70, 35}, {90, 40}});
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    Mouse(WM_LBUTTONUP, 0, PreviewAt(90, 40));
    ExpectCrop(0, 0, 2000, 1000, "press inside");
    EXPECT_EQ(Dragged(), 0);
    DestroyWindow(preview);
  }
  EXPECT_EQ(boxes, 0);
}

// Records the bytes each decoder is handed, whether it went on to decode, and how it was
// asked to scale.
struct InputLog {
  std::vector<std::uint32_t> inputs;
  std::vector<std::uint32_t> decoded;  // the input of each decoder that prepared an image
  std::vector<EnlargeMethod> methods;  // the enlargement each of them was asked for
};
InputLog g_inputs;

class CountingSteps final : public DecodeSteps {
 public:
  explicit CountingSteps(DecodeSteps* inner) : inner_(inner) {}
  ~CountingSteps() override { delete inner_; }
  void AttachFile(VxlFileFacade* file) override { inner_->AttachFile(file); }
  std::int32_t Prepare(DecodeContext& context) override {
    g_inputs.decoded.push_back(std::uint32_t(context.input->Capacity()));
    g_inputs.methods.push_back(context.request.enlarge);
    return inner_->Prepare(context);
  }
  Rect FullRect() const override { return inner_->FullRect(); }
  std::int32_t Step(DecodeContext& context, VXLGDecodeStepParams& params) override {
    return inner_->Step(context, params);
  }
  void EndImage(DecodeContext& context) override { inner_->EndImage(context); }
  void InputReplaced(DecodeContext& context) override {
    g_inputs.inputs.push_back(std::uint32_t(context.input->Capacity()));
    inner_->InputReplaced(context);
  }

 private:
  DecodeSteps* inner_;
};

void CountInputs(std::int32_t handle) {
  DecodeContext* context = ResolveContext<DecodeContext>(handle);
  context->steps = new (std::nothrow) CountingSteps(context->steps);
}

TEST_F(ThumbnailItemTest, ANativePreviewDecodesFromTheHeaderAndAtMost51200BytesMoreAtTheFastestSetting) {
  // Noise does not compress: the file is far longer than its header and 51,200 bytes.
  ov::testing::TestFile file = ov::testing::OneImageFile(ModelRgb, 1024, 512, 0, 3);
  for (auto& channel : file.images[0].channels) {
    const VxlBytes noise = NoiseBytes(channel.size(), 11 + std::uint32_t(channel.size()));
    for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = noise[i];
  }
  ov::testing::WrittenFile written;
  const VxlBytes bytes = WriteNative(file, &written);
  ASSERT_GT(bytes.size(), written.layer0Length + 2u * 51200u);
  struct Case {
    std::size_t length;  // of the file as the dialog has it
    const char* name;
  };
  const Case cases[] = {{bytes.size(), "long file"}, {written.layer0Length + 20000u, "shorter than the limit"}};
  for (const Case& c : cases) {
    const VxlBytes head(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.length));
    g_inputs = InputLog{};
    SetDecoderOpenedHook(&CountInputs);
    Open(head, 1024, 512);
    SetDecoderOpenedHook(nullptr);
    EXPECT_EQ(boxes, 0) << c.name;
    ASSERT_EQ(g_inputs.decoded.size(), 1u) << c.name;
    const std::uint32_t expected = std::min<std::uint32_t>(std::uint32_t(c.length), written.layer0Length + 51200u);
    EXPECT_EQ(g_inputs.decoded[0], expected) << c.name;
    EXPECT_EQ(NativePreviewLength(std::int32_t(c.length), written.layer0Length), std::int32_t(expected)) << c.name;
    // The fastest setting (the preview never enlarges, so its picture does not tell).
    ASSERT_EQ(g_inputs.methods.size(), 1u) << c.name;
    EXPECT_EQ(g_inputs.methods[0], EnlargeCubicFixed) << c.name;
    // Straight at the preview's size: 119 x 59.
    Displayed();
    EXPECT_EQ(services.displayedWidth, 119) << c.name;
    EXPECT_EQ(services.displayedHeight, 59) << c.name;
    DestroyWindow(preview);
  }
}

TEST_F(ThumbnailItemTest, AFileThatCannotBeDecodedShowsAnEmptyFrameAndTheCropStillDrags) {
  VxlBytes corrupt = WideFile();
  const VxlBytes noise = NoiseBytes(corrupt.size() - 24, 5);
  std::copy(noise.begin(), noise.end(), corrupt.begin() + 24);  // the signature kept
  Open(corrupt, 2000, 1000);
  EXPECT_EQ(boxes, 1);  // the decoder's own report, answered
  EXPECT_TRUE(IsWindow(preview));
  EXPECT_TRUE(Displayed().empty());  // no picture asked for
  const Screen screen(preview);
  ASSERT_TRUE(screen.ok);
  EXPECT_TRUE(robot.SaveScreenshot(parent.window, "thumbnail-undecodable"));
  EXPECT_EQ(screen.At(40, 0), testing::RgbOf(kSunkenDark));
  // The crop still drags and the parent hears of it.
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, PreviewAt(119, 30));
  Drag({{118, 30}, {110, 30}});
  Mouse(WM_LBUTTONUP, 0, PreviewAt(110, 30));
  ExpectCrop(0, 0, 110 * 2000 / 119, 1000, "undecodable");
  EXPECT_EQ(Dragged(), 2);
  SetEdge(kPreviewRight, 2000);
  EXPECT_TRUE(Displayed().empty());
  EXPECT_EQ(boxes, 1);  // nothing more reported
  DestroyWindow(preview);
  EXPECT_EQ(OwnBlocks(), 0);
  EXPECT_EQ(services.Counters().liveBuffers, 0);
}

int g_displayCalls = 0;
HostErr OV_CDECL RefuseToDisplay(const HostPixelMap*, const HostRect16*, std::int32_t, std::int32_t, void*) {
  ++g_displayCalls;
  return kHostParameterError;
}

TEST_F(ThumbnailItemTest, AHostThatCannotDisplayThePictureIsToldOnceAndLeavesAnEmptyFrame) {
  PluginUnitTest::record.displayPixels = RefuseToDisplay;  // the host's record of the call
  g_displayCalls = 0;
  Open(WideFile(), 2000, 1000);
  RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(g_displayCalls, 1);
  EXPECT_EQ(boxes, 1);
  // The pictures are gone with the failure; later paints draw the frame only.
  EXPECT_EQ(OwnBlocks(), 0);
  EXPECT_EQ(services.Counters().liveBuffers, 0);
  RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const Screen screen(preview);
  ASSERT_TRUE(screen.ok);
  EXPECT_EQ(screen.At(40, 0), testing::RgbOf(kSunkenDark));
  EXPECT_EQ(g_displayCalls, 1);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(TakeProcedureFailure(), nullptr);  // nothing left for the dialog's runner to raise
  DestroyWindow(preview);
}

TEST_F(ThumbnailItemTest, ClosingThePreviewFreesEverything) {
  // The source's mode decides the decode and the host's conversion.
  struct Case {
    ModeKey key;
    std::uint8_t model;
    const char* name;
  };
  const Case cases[] = {
      {kModeRgb, ModelRgb, "RGB"},
      {kModeGray, ModelGray8, "gray"},
      {kModeIndexedOptimal, ModelIndexed, "indexed"},
      {kModeDuotone, ModelGray8, "duotone"},
      {kModeCmyk, ModelCmyk, "CMYK"},
      {kModeLab, ModelLab, "Lab"},
  };
  for (const Case& c : cases) {
    const VxlBytes bytes = WriteNative(ov::testing::OneImageFile(c.model, 300, 200, 0, 9));
    const std::int64_t before = services.colorServiceCalls;
    Open(bytes, 300, 200, c.key);
    EXPECT_EQ(boxes, 0) << c.name << (Messages().empty() ? "" : Messages().back());
    // The decoded picture, its RGB copy and the working buffer.
    EXPECT_GT(OwnBlocks() + services.Counters().liveBuffers, 0) << c.name;
    // 119 x 79, every pixel converted once by the host.
    EXPECT_EQ(services.colorServiceCalls - before, 119 * 79) << c.name;
    Displayed();
    EXPECT_EQ(services.displayedWidth, 119) << c.name;
    EXPECT_EQ(services.displayedHeight, 79) << c.name;
    DestroyWindow(preview);
    EXPECT_EQ(OwnBlocks(), 0) << c.name;
    EXPECT_EQ(services.Counters().liveBuffers, 0) << c.name;
    EXPECT_EQ(services.Counters().liveHandles, 0) << c.name;
    EXPECT_EQ(services.Counters().misuses, 0) << c.name;
  }
}

TEST_F(ThumbnailItemTest, APreviewThatRunsOutOfMemoryHalfWayLeavesNothingAndAnEmptyFrame) {
  const VxlBytes bytes = WriteNative(ov::testing::OneImageFile(ModelRgb, 300, 200, 0, 9));
  const std::int64_t idle = host::KernelSeams::Meter().liveBytes;
  Open(bytes, 300, 200);
  const std::int64_t held = host::KernelSeams::Meter().liveBytes - idle;
  DestroyWindow(preview);
  ASSERT_EQ(boxes, 0);
  // Room for everything but the last byte of the working buffer, and no host buffers.
  host::KernelSeams::Meter().cap = host::KernelSeams::Meter().liveBytes + held - 1;
  services.faults.bufferCap = 0;
  Open(bytes, 300, 200);
  host::KernelSeams::ResetLimits();
  EXPECT_EQ(boxes, 1);
  ASSERT_FALSE(Messages().empty());
  EXPECT_NE(Messages().back().find("(-108)"), std::string::npos) << Messages().back();
  EXPECT_EQ(OwnBlocks(), 0);
  EXPECT_EQ(services.Counters().liveBuffers, 0);
  EXPECT_TRUE(Displayed().empty());
  DestroyWindow(preview);
  EXPECT_EQ(OwnBlocks(), 0);
  EXPECT_EQ(services.Counters().misuses, 0);
}

}  // namespace
}  // namespace ov::format
