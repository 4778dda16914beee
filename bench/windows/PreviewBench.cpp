// The open dialog's crop preview on large VXL files: the time from creating the preview to
// its first painted picture (the decode from the header and 51,200 bytes more at the fastest
// setting straight at the preview's size, the host's RGB conversion, the first paint), against
// the codec engine alone decoding the same bytes at the same size and setting. The files are
// made here, RGB, square, of the sides asked for. Should stay within 1.3 times the engine and
// flat as the file grows. Runs under Wine with a display.
//
//   preview_bench [repeats [side...]]
//
// Each measured step is a row of kSteps that times what it measures itself (leaving out its
// set-up and clean-up), its ratio printed against the same peer; the last row is the whole
// dialog, so its creation shows apart as the difference from the preview's row.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/windows/BenchTiming.h"
#include "codec/engine/DecoderInterface.h"
#include "platform/host/DialogRobot.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/dialogs/ReadDialog.h"
#include "plugin/format/dialogs/ReadDialogLogic.h"
#include "plugin/format/dialogs/ThumbnailDecode.h"
#include "plugin/format/dialogs/ThumbnailItem.h"
#include "plugin/format/entry/FormatState.h"
#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "tests/support/VxlTestFile.h"

namespace ov::format {

const char* OwnFileName() { return "preview_bench.exe"; }
std::int32_t OwnModuleLookupLine() { return 520; }

}  // namespace ov::format

namespace {

using namespace ov::format;
using Bytes = std::vector<std::uint8_t>;
using ov::bench::Seconds;

constexpr int kPreviewSide = 125;  // the dialog's preview window

template <class Block>
Block NewBlock() {
  Block block{};
  block.size = static_cast<std::int32_t>(sizeof(Block));
  return block;
}

Bytes MakeFile(std::int32_t side) {
  ov::testing::WrittenFile written;
  if (ov::testing::WriteTestFile(ov::testing::OneImageFile(ov::ModelRgb, side, side, 0, 5), &written) != 0) {
    std::fprintf(stderr, "cannot write the %d x %d file\n", side, side);
    std::exit(1);
  }
  return written.bytes;
}

// What the engine reports as the bytes through layer 0.
std::uint32_t HeaderLength(const Bytes& file) {
  std::int32_t handle = 0;
  if (VXLGOpenDecoder(&handle) != 0) return 0;
  VXLGInputParams input = NewBlock<VXLGInputParams>();
  input.data = file.data();
  input.byteCount = static_cast<std::uint32_t>(file.size());
  const std::uint32_t length = VXLGSetDecoderInput(handle, &input) == 0 ? input.layer0Length : 0;
  VXLGCloseDecoder(handle);
  return length;
}

// The engine alone: the first `prefix` bytes decoded at width x height, turbo, RGB.
bool EngineDecode(const Bytes& file, std::uint32_t prefix, std::int32_t width, std::int32_t height, Bytes* out) {
  std::int32_t handle = 0;
  if (VXLGOpenDecoder(&handle) != 0) return false;
  ModeOutput output{};
  OutputForModeKey(kModeRgb, false, &output);
  VXLGInputParams input = NewBlock<VXLGInputParams>();
  input.data = file.data();
  input.byteCount = prefix;
  VXLGDecodeParams p = NewBlock<VXLGDecodeParams>();
  p.outputWidth = width;
  p.outputHeight = height;
  p.pixelFormat = static_cast<std::uint32_t>(output.pixelFormat);
  p.partial = 1;
  p.scaleMethod = ScaleMethodCode(kScaleTurbo);
  VXLGFileInfo info = NewBlock<VXLGFileInfo>();
  bool ok = VXLGSetDecoderInput(handle, &input) == 0 && VXLGGetFileInfo(handle, &info) == 0 &&
            VXLGStartDecode(handle, &p) == 0;
  if (ok) {
    out->resize(std::size_t(width) * height * 3);
    void* planes[1] = {out->data()};
    const std::int32_t stride = width * 3;
    VXLGDecodeStepParams step = NewBlock<VXLGDecodeStepParams>();
    step.planes = planes;
    step.strides = &stride;
    step.stepMode = 2;
    std::int32_t r = 0;
    while ((r = VXLGDecodeStep(handle, &step)) == 0 && step.percent != 100 &&
           !(step.deliveredWidth > 0 && step.deliveredHeight > 0)) {
    }
    ok = r == 0;
  }
  VXLGEndDecode(handle);
  VXLGCloseDecoder(handle);
  return ok;
}

LRESULT CALLBACK ParentProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(w, message, wParam, lParam);
}

HWND MakeParent() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "OvPreviewBenchParent";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 640, 430,
                                nullptr, nullptr, wc.hInstance, nullptr);
  UpdateWindow(parent);
  return parent;
}

struct Sample {
  std::int32_t side;
  Bytes bytes;
  SourceInfo source{};
  ReadRequest request{};
  ReadDialogRecord record{};
  PreviewGeometry geometry{};
  std::uint32_t prefix = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<std::int32_t> sides;
  for (int i = 2; i < argc; ++i) sides.push_back(std::atoi(argv[i]));
  if (sides.empty()) sides = {1024, 4096, 8192};

  ov::host::DialogRobot robot;  // a failure message must not wait for a person
  ov::host::HostServices services;
  HostFileSpec spec{};
  HostFormatRecord hostRecord = ov::host::NewFormatRecord(services, &spec);
  SetCurrentRecord(kFormatReadStart, &hostRecord);
  FindOwnModule();
  LoadSupportLibraries();  // the dialog's template, menus and pictures
  RegisterThumbnailItem();
  HWND parent = MakeParent();

  // The steps measured, each against the engine alone on the same sample.
  // A step answers the seconds it measured, or -1 when it failed.
  struct Step {
    const char* name;
    std::function<double(Sample&)> run;
  };
  const std::vector<Step> kSteps = {
      {"decode and conversion", [&](Sample& s) {
         Thumbnail t{};
         const double start = Seconds();
         BuildThumbnail(s.source, s.geometry.width, s.geometry.height, &t);
         const double seconds = Seconds() - start;
         const bool made = t.display.baseAddr != nullptr;
         FreeThumbnail(&t);
         return made ? seconds : -1;
       }},
      {"preview to first paint", [&](Sample& s) {
         services.displayedWidth = 0;
         const double start = Seconds();
         HWND preview = CreateThumbnailItem(parent, 440, 118, kPreviewSide, kPreviewSide, 700, &s.record);
         if (preview == nullptr) return -1.0;
         UpdateWindow(preview);
         const double seconds = Seconds() - start;
         const bool painted = services.displayedWidth == s.geometry.width;
         DestroyWindow(preview);
         return painted ? seconds : -1;
       }},
      {"dialog to first paint", [&](Sample& s) {
         // The whole open dialog, shown without its modal loop: creation, its controls and
         // fields, the preview's decode and every window's first paint.
         const void* dialogTemplate = LoadLibraryResource("READDLG", MAKEINTRESOURCEA(5) /* RT_DIALOG */, nullptr);
         if (dialogTemplate == nullptr) return -1.0;
         ReadRequest request = s.request;
         SourceInfo source = s.source;
         const FormatState state{};
         ReadDialogRecord record{};
         record.request = &request;
         record.source = &source;
         record.stateCopy = &state;
         services.displayedWidth = 0;
         const double start = Seconds();
         HWND dialog = CreateDialogIndirectParamA(OwnModule(), static_cast<LPCDLGTEMPLATEA>(dialogTemplate), parent,
                                                  ReadDialogProc, reinterpret_cast<LPARAM>(&record));
         if (dialog == nullptr) return -1.0;
         ShowWindow(dialog, SW_SHOWNA);
         RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
         const double seconds = Seconds() - start;
         const bool painted = services.displayedWidth == s.geometry.width;
         DestroyWindow(dialog);
         return painted ? seconds : -1;
       }},
  };

  std::printf("%-8s %10s %10s %12s", "side", "file MiB", "prefix KiB", "engine ms");
  for (const Step& step : kSteps) std::printf(" %24s %7s", (std::string(step.name) + " ms").c_str(), "ratio");
  std::printf("\n");
  std::fflush(stdout);
  for (std::int32_t side : sides) {
    Sample s;
    s.side = side;
    s.bytes = MakeFile(side);
    s.source.storedWidth = std::int16_t(side);
    s.source.storedHeight = std::int16_t(side);
    s.source.modeKey = kModeRgb;
    s.source.fileData = s.bytes.data();
    s.source.fileLength = std::int32_t(s.bytes.size());
    s.source.fileKind = kNativeFile;
    s.record.request = &s.request;
    s.record.source = &s.source;
    s.record.cropRight = side;
    s.record.cropBottom = side;
    s.geometry = FitThumbnailRect(kPreviewSide, kPreviewSide, s.record);
    s.prefix = std::uint32_t(NativePreviewLength(s.source.fileLength, HeaderLength(s.bytes)));

    // Turn about, each the fastest of its runs: a busy machine slows every side alike.
    Bytes out;
    double engine = 1e30;
    std::vector<double> times(kSteps.size(), 1e30);
    for (int i = 0; i < repeats && engine >= 0; ++i) {
      const double start = Seconds();
      engine = EngineDecode(s.bytes, s.prefix, s.geometry.width, s.geometry.height, &out)
                   ? std::min(engine, Seconds() - start) : -1;
      for (std::size_t k = 0; k < kSteps.size(); ++k) {
        const double t = times[k] < 0 ? -1 : kSteps[k].run(s);
        times[k] = t < 0 ? -1 : std::min(times[k], t);
      }
    }
    std::printf("%-8d %10.2f %10.1f %12.2f", side, double(s.bytes.size()) / (1 << 20), s.prefix / 1024.0,
                engine * 1e3);
    for (double t : times) {
      if (t < 0 || engine < 0) {
        std::printf(" %24s %7s", "failed", "-");
      } else {
        std::printf(" %24.2f %6.2fx", t * 1e3, t / engine);
      }
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("dialogs answered: %zu\n", robot.seen().size());
  DestroyWindow(parent);
  SetCurrentRecord(kFormatReadStart, nullptr);
  return 0;
}
