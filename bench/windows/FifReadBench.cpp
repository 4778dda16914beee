// Opening FIF files: through the "Orvanta 2 FIF" plug-in under the stand-in host against
// fxdec32 alone, on the same file and output size (whole and at twice the size), the fastest
// of a few runs each, in one process. For each sample image it also prints the FIF file's
// size, the open times and the peak signal-to-noise ratio against the source, and writes the
// reopened pictures as PNG files. Runs under Wine.
//
//   fif_read_bench <plug-in folder> <output folder> [repeats] [sample images...]
//
// The plug-in folder holds "Orvanta 2 FIF.8bi", ov2lib1.dll and fxdec32.dll; the files are
// written by the compressor linked in here (fxenc32's code), at quality 75.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "compressor/Fxenc32.h"
#include "platform/fxdec32/Fxdec32.h"
#include "bench/windows/BenchFiles.h"
#include "bench/windows/BenchTiming.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/PluginModule.h"
#include "platform/imagefile/ImageFile.h"

namespace {

using namespace ov::host;
using Bytes = std::vector<std::uint8_t>;

using ov::bench::FastestChecked;
using ov::bench::ReadWholeFile;
using ov::bench::Seconds;

// Each char becomes one wchar_t of the same value, so only plain ASCII folder and file names come
// through unchanged.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The picture as B, G, R rows (gray in all three), for the compressor.
Bytes Bgr(const ov::ImageFile& image) {
  // Rows are packed with no padding, so the stride passed to SetImageBuffer below is exactly 3 *
  // width.
  Bytes bgr(std::size_t(image.width) * image.height * 3);
  for (std::int32_t y = 0; y < image.height; ++y)
    for (std::int32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.Row(y) + std::size_t(x) * image.channels;
      std::uint8_t* q = &bgr[(std::size_t(y) * image.width + x) * 3];
      // Sources with fewer than three channels copy their first sample into B, G and R; colour
      // sources are reversed, e.g. a source pixel (10, 20, 30) is stored as (30, 20, 10).
      const bool gray = image.channels < 3;
      q[0] = p[gray ? 0 : 2];
      q[1] = p[gray ? 0 : 1];
      q[2] = p[0];
    }
  return bgr;
}

// Answers true only when every setup call and CompressToBuffer return 0; fif ends trimmed to the
// compressed length.
bool Compress(const Bytes& bgr, std::int32_t width, std::int32_t height, Bytes* fif) {
  std::int32_t h = 0;
  std::uint32_t bound = 0, size = 0;
  if (OpenCompressor(&h, 0, 0, nullptr) != 0) return false;
  bool ok = SetInputFormat(h, 3, 2, 1, 4, 0) == 0 && SetImageResolution(h, width, height, 0, 0, 117, 0) == 0 &&
            GetMaxFIFSize(h, &bound) == 0 && SetImageBuffer(h, bgr.data(), 3 * std::uint32_t(width)) == 0;
  if (ok) {
    // The output is sized to the bound the compressor reports, then cut down to the size it wrote;
    // on failure size may still be 0, leaving fif empty.
    fif->assign(bound, 0);
    ok = CompressToBuffer(h, 75, fif->data(), &size) == 0;
    fif->resize(size);
  }
  // Runs whether or not setup succeeded, once the compressor is open.
  ClearImageBuffer(h);
  CloseCompressor(h);
  return ok;
}

// fxdec32 alone: the file in memory decoded whole at the output size into R, G, B rows.
struct Decoder {
  // Loaded in main from the plug-in folder; At looks each export up by ordinal.
  HMODULE module = nullptr;
  template <class F>
  F At(int n) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(n))));
  }
  bool Decode(const Bytes& fif, std::int32_t width, std::int32_t height, Bytes* rgb) const {
    FxdHandle h = 0;
    // The output buffer is sized to width * height * 3 only after the handle exists.
    if (At<FxdCreateFn>(1)(&h) != 0) return false;
    rgb->resize(std::size_t(width) * height * 3);
    // The calls short-circuit, so the first non-zero answer skips the rest.
    const bool ok = At<FxdAttachFn>(3)(h, fif.data(), std::int32_t(fif.size())) == 0 &&
                    At<FxdSetOutputSizeFn>(11)(h, width, height) == 0 &&
                    At<FxdSetPixelLayoutFn>(13)(h, 1, 2, 3, 4, 0) == 0 &&
                    At<FxdDecodeRectFn>(14)(h, rgb->data(), 0, 0, 0, 0, 0) == 0;
    // The work is ended and the handle destroyed on both success and failure.
    At<FxdEndWorkFn>(4)(h);
    At<FxdDestroyFn>(2)(h);
    return ok;
  }
};

// Walks the document's size over three channels, repeating a gray source's sample; it is only
// called for the whole-size open, where both sizes match. With a mean squared error of 65.025 the
// result is 10 * log10(65025 / 65.025) = 30 dB; identical pictures give infinity.
double Psnr(const ov::ImageFile& source, const HostDocument& d) {
  double sum = 0;
  std::size_t n = 0;
  for (std::int32_t y = 0; y < d.height; ++y)
    for (std::int32_t x = 0; x < d.width; ++x) {
      const std::uint8_t* p = source.Row(y) + std::size_t(x) * source.channels;
      for (int c = 0; c < 3; ++c) {
        const double e = double(p[source.channels < 3 ? 0 : c]) - d.Pixel(x, y)[c];
        sum += e * e;
        ++n;
      }
    }
  return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fif_read_bench <plug-in folder> <output folder> [repeats] [images...]\n");
    return 2;
  }
  const std::string pluginFolder = argv[1], outFolder = argv[2];
  // A count that is not a number reads as 0 and becomes 1; with no count given it is 5.
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  // std::min keeps the range empty rather than reversed when only the two folders are given.
  std::vector<std::string> images(argv + std::min(argc, 4), argv + argc);
  if (images.empty()) images = ov::ListImageFiles({}, OV_TESTIMAGES_DIR);
  // An existing folder makes this fail harmlessly; the result is not checked.
  CreateDirectoryA(outFolder.c_str(), nullptr);

  PluginModule plugin;
  std::string error;
  if (!plugin.Load(Wide(pluginFolder + "\\Orvanta 2 FIF.8bi"), &error)) {
    std::fprintf(stderr, "fif_read_bench: %s\n", error.c_str());
    return 1;
  }
  Decoder decoder;
  decoder.module = LoadLibraryW(Wide(pluginFolder + "\\fxdec32.dll").c_str());
  if (decoder.module == nullptr) {
    std::fprintf(stderr, "fif_read_bench: no fxdec32.dll in %s\n", pluginFolder.c_str());
    return 1;
  }
  HostServices services;
  services.SetPlayInfo(kHostPlayDontDisplay);
  // The host shares services with the loop, so the descriptor set before each Read is what the
  // plug-in sees.
  FormatHost host(plugin, services);

  std::printf("%-16s %9s %7s %6s | %-6s %10s %10s %6s %7s\n", "image", "FIF bytes", "bpp", "dB", "open", "plug-in ms",
              "fxdec32 ms", "ratio", "dB");
  int failures = 0;
  double worst = 0;
  for (const std::string& path : images) {
    ov::ImageFile source;
    Bytes fif;
    if (!ov::ReadImageFile(path, &source, &error) || !Compress(Bgr(source), source.width, source.height, &fif)) {
      std::fprintf(stderr, "fif_read_bench: %s: cannot compress\n", path.c_str());
      ++failures;
      continue;
    }
    // With no slash or backslash, npos + 1 wraps to 0 and the whole path is kept; with no dot, the
    // second substr keeps the whole name.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    name = name.substr(0, name.find_last_of('.'));
    const std::string fifPath = outFolder + "\\" + name + ".fif";
    {
      FILE* out = std::fopen(fifPath.c_str(), "wb");
      // A failed write is counted but the opens still go ahead on whatever file is there.
      if (out == nullptr || std::fwrite(fif.data(), 1, fif.size(), out) != fif.size()) ++failures;
      if (out != nullptr) std::fclose(out);
    }
    struct Open {
      const char* name;
      std::int32_t scale;
    };
    for (const Open o : {Open{"whole", 1}, Open{"2x", 2}}) {
      const std::int32_t width = source.width * o.scale, height = source.height * o.scale;
      std::vector<DescriptorItem> items;
      // The doubled open asks for 100 * scale percent under both keys; the whole open sends an
      // empty list.
      if (o.scale != 1) {
        const HostFourCC percent = HostCode("#Prc");
        items = {DescriptorItem::UnitFloat(HostCode("ov2!"), percent, 100.0 * o.scale),
                 DescriptorItem::UnitFloat(HostCode("ov2@"), percent, 100.0 * o.scale)};
      }
      HostDocument document;
      const double viaPlugin = FastestChecked(repeats, [&] {
        services.SetDescriptor(items);
        // Resetting the document each run keeps an earlier run's result from passing the size
        // check.
        document = HostDocument{};
        return host.Read(Wide(fifPath), &document) == 0 && document.width == width && document.height == height;
      });
      Bytes rgb;
      // The engine's time includes reading the file into memory.
      const double alone = FastestChecked(repeats, [&] {
        Bytes file;
        return ReadWholeFile(Wide(fifPath), &file) && decoder.Decode(file, width, height, &rgb);
      });
      // The plug-in's samples must match fxdec32's R, G, B rows byte for byte, or the row is not
      // printed.
      if (viaPlugin < 0 || alone < 0 || rgb != document.samples) {
        std::fprintf(stderr, "fif_read_bench: %s %s: the open failed or differs from fxdec32's\n", name.c_str(), o.name);
        ++failures;
        continue;
      }
      // The PNG write's result is not checked.
      ov::WritePngFile(outFolder + "\\" + name + "-fif-" + o.name + ".png", ImageFromDocument(document), &error);
      const double ratio = viaPlugin / alone;
      worst = std::max(worst, ratio);
      // std::to_string gives six decimals, so 34.567891 prints as "34.56"; the doubled open leaves
      // the column blank.
      const std::string db = o.scale == 1 ? std::to_string(Psnr(source, document)).substr(0, 5) : "";
      // Bits per pixel are counted on the source size, e.g. 76,800 bytes for 640 x 480 gives
      // 2.000.
      std::printf("%-16s %9zu %7.3f %6s | %-6s %10.1f %10.1f %6.2f\n", name.c_str(), fif.size(),
                  8.0 * double(fif.size()) / (double(source.width) * source.height), db.c_str(), o.name,
                  viaPlugin * 1000, alone * 1000, ratio);
    }
  }
  std::printf("worst ratio, plug-in against fxdec32 alone: %.2f\n", worst);
  // Any failed compression, write or open makes the exit status 1.
  return failures == 0 ? 0 : 1;
}
