// The whole export against a bare compression of the same image, in one run: the export
// plug-in driven by the stand-in host (fetching in chunks, swapping, the progress window and
// its message pump on every progress report, writing the file) against fxenc32 called
// directly with the same pixels, speed and quality, and their ratio. Each file is decoded by our fxdec32 and held to the quality floors.
//
//   export_bench [--repeat n] [images or folders...]   (default: the sample images)
//
// Each side counts its fastest of n runs (3 by default): on a shared machine one run of
// either side can be slowed by a third by other work, which swamps the difference measured.
//
// A Windows program; ./run.sh bench runs it under Wine. It says why and ends when the
// compressor or the decoder is not built yet.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "compressor/Fxenc32.h"
#include "platform/host/DialogRobot.h"
#include "platform/host/ExportHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/PluginModule.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/plugin/export/FifRoundTrip.h"

namespace {

using namespace ov::host;
using Clock = std::chrono::steady_clock;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string WindowsPath(const std::string& path) {
  std::string w = path;
  std::replace(w.begin(), w.end(), '/', '\\');
  return w.size() > 1 && w[1] == ':' ? w : "Z:" + w;
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

std::int64_t g_reports = 0;
std::int16_t FXENC_CALL CountReports(std::int32_t, std::int32_t) {
  ++g_reports;
  return 0;
}

// fxenc32 called directly: the export's sequence without the module around it.
struct BareCompressor {
  HMODULE module = nullptr;
  decltype(&OpenCompressor) open = nullptr;
  decltype(&CloseCompressor) close = nullptr;
  decltype(&CompressToBuffer) compress = nullptr;
  decltype(&SetInputFormat) format = nullptr;
  decltype(&SetImageResolution) resolution = nullptr;
  decltype(&GetMaxFIFSize) bound = nullptr;
  decltype(&SetCompressCallback) callback = nullptr;
  decltype(&SetCompressionSpeed) speed = nullptr;
  decltype(&SetImageBuffer) buffer = nullptr;

  bool Load(const std::wstring& path) {
    module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return false;
    auto bind = [&](auto& fn, int ordinal) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
          reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
      return fn != nullptr;
    };
    return bind(open, 1) && bind(close, 3) && bind(compress, 6) && bind(format, 8) && bind(resolution, 10) &&
           bind(bound, 15) && bind(callback, 16) && bind(speed, 19) && bind(buffer, 23);
  }
  // The stream's length, or a negative status.
  std::int64_t Run(const std::vector<std::uint8_t>& bgr, std::int32_t width, std::int32_t height, std::int32_t quality) {
    std::int32_t handle = 0;
    std::uint32_t size = 0, length = 0;
    std::int32_t status = open(&handle, 0, 0, nullptr);
    if (status == 0) status = callback(handle, CountReports);
    if (status == 0) status = speed(handle, 1);
    if (status == 0) status = format(handle, 3, 2, 1, 4, 0);
    if (status == 0) status = resolution(handle, std::uint32_t(width), std::uint32_t(height), 0, 0, 117, 0);
    if (status == 0) status = bound(handle, &size);
    std::vector<std::uint8_t> out(size);
    if (status == 0) status = buffer(handle, bgr.data(), std::uint32_t(width) * 3);
    if (status == 0) status = compress(handle, quality, out.data(), &length);
    if (handle != 0) close(handle);
    return status == 0 ? std::int64_t(length) : status;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      args.push_back(argv[i]);
    }
  }
  const std::string pluginFolder = WindowsPath(OV_EXPORT_PLUGIN_FOLDER);
  const std::wstring compressor = Wide(pluginFolder + "\\fxenc32.dll");
  const std::wstring decoder = Wide(pluginFolder + "\\fxdec32.dll");
  std::string why;
  if (!ov::testing::CompressorWorks(compressor, &why) || !ov::testing::DecoderWorks(decoder, &why)) {
    std::printf("export benchmark skipped: %s\n", why.c_str());
    return 0;
  }
  BareCompressor bare;
  PluginModule plugin;
  std::string error;
  if (!bare.Load(compressor) || !plugin.Load(Wide(pluginFolder + "\\fractal.8be"), &error)) {
    std::printf("export benchmark: cannot load the compressor or the plug-in %s\n", error.c_str());
    return 1;
  }
  const std::string output = WindowsPath(OV_BENCH_OUTPUT_FOLDER);
  CreateDirectoryA(output.c_str(), nullptr);
  HostServices services;
  DialogRobot robot;  // answers any box, so an unattended run never waits
  robot.SetAnswer([](HWND dialog, const SeenDialog& seen) {
    if (seen.HasControl(1035)) return;  // the progress window: left to the run, not reported
    std::printf("  box \"%s\": %s\n", seen.caption.c_str(), seen.Message().c_str());
    DialogRobot::PressDefault(dialog, seen);
  });
  ExportHost host(plugin, services);

  std::printf("%-18s %7s %10s %10s %7s %9s %8s %8s\n", "image", "quality", "bare s", "export s", "ratio",
              "reports", "bytes", "PSNR dB");
  bool floorsHeld = true;
  for (const std::string& path : ov::ListImageFiles(args, WindowsPath(OV_TESTIMAGES_DIR))) {
    ov::ImageFile image;
    ov::host::HostDocument d;
    if (!ov::ReadImageFile(path, &image, &error) || !ov::testing::SampleDocument(path, 0, 0, 0, 0, &d, &error)) {
      std::printf("%s: %s\n", path.c_str(), error.c_str());
      continue;
    }
    std::vector<std::uint8_t> bgr(d.samples.size());
    for (std::size_t i = 0; i + 2 < d.samples.size(); i += 3)
      bgr[i] = d.samples[i + 2], bgr[i + 1] = d.samples[i + 1], bgr[i + 2] = d.samples[i];
    const bool rgb = image.channels >= 3;  // gray images are exported at quality 100 only
    for (const std::int32_t quality : rgb ? std::vector<std::int32_t>{100, 70} : std::vector<std::int32_t>{100}) {
      double bareSeconds = 1e30, exportSeconds = 1e30;
      std::int64_t reports = 0;
      std::string bytes;
      for (int r = 0; r < repeat; ++r) {
        g_reports = 0;
        Clock::time_point start = Clock::now();
        const std::int64_t length = bare.Run(bgr, d.width, d.height, quality);
        bareSeconds = std::min(bareSeconds, std::chrono::duration<double>(Clock::now() - start).count());
        reports = g_reports;
        if (length < 0) std::printf("  bare compression answers %lld\n", static_cast<long long>(length));

        services.SetDescriptor(ov::testing::RecordedExport(output, HostCode(quality == 100 ? "ovPp" : "ovPw"),
                                                           quality == 100 ? -1 : 100 - quality));
        ExportSettings settings;
        settings.maxData = 64 * d.width * 3;
        settings.documentName = "C:\\samples\\" + ov::ImageName(path) + ".png";
        start = Clock::now();
        const std::int16_t result = host.Export(d, settings);
        exportSeconds = std::min(exportSeconds, std::chrono::duration<double>(Clock::now() - start).count());
        if (result != 0) std::printf("  export answers %d\n", result);
        bytes = ReadFileBytes(output + "\\" + ov::ImageName(path) + ".fif");
      }
      std::int32_t width = 0, height = 0;
      std::vector<std::uint8_t> decoded;
      const double psnr = ov::testing::DecodeFif(decoder, bytes, &width, &height, &decoded, &error)
                              ? ov::testing::PsnrRgb(decoded, d.samples)
                              : 0.0;
      const double floor = quality == 100 ? 34.0 : 27.0;
      if (psnr < floor) floorsHeld = false;
      std::printf("%-18s %7d %10.3f %10.3f %6.3fx %9lld %8zu %8.2f%s\n", ov::ImageName(path).c_str(), quality,
                  bareSeconds, exportSeconds, exportSeconds / bareSeconds, static_cast<long long>(reports),
                  bytes.size(), psnr, psnr < floor ? "  below the floor" : "");
    }
  }
  if (!floorsHeld) std::printf("a quality floor was missed\n");
  return floorsHeld ? 0 : 1;
}
