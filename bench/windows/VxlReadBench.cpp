// Opening VXL files: through the "Orvanta 2" plug-in under the stand-in host against the codec
// engine alone, on the same file and output size, the fastest of a few runs each, in one
// process. Each sample image is saved losslessly through the plug-in, then opened whole, at
// four times its size with HQ and at a quarter. The engine decodes the file read into memory
// into one interleaved buffer, as fast as it can be asked to; "same" says whether the pixels
// equal the plug-in's. Runs under Wine.
//
//   vxl_read_bench <plug-in folder> <scratch folder> [repeats] [sample images...]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/windows/BenchFiles.h"
#include "bench/windows/BenchTiming.h"
#include "codec/engine/DecoderInterface.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostDocument.h"
#include "platform/host/HostServices.h"
#include "platform/host/PluginModule.h"
#include "platform/imagefile/ImageFile.h"

namespace {

using namespace ov::host;
using Bytes = std::vector<std::uint8_t>;
using ov::bench::FastestChecked;
using ov::bench::ReadWholeFile;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

template <class Block>
Block NewBlock() {
  Block block{};
  block.size = static_cast<std::int32_t>(sizeof(Block));
  return block;
}

// The engine alone: the whole output in one step into one interleaved buffer.
bool EngineDecode(const Bytes& file, std::int32_t channels, std::int32_t width, std::int32_t height,
                  std::int32_t scaleMethod, Bytes* out) {
  std::int32_t handle = 0;
  if (VXLGOpenDecoder(&handle) != 0) return false;
  VXLGInputParams input = NewBlock<VXLGInputParams>();
  input.data = file.data();
  input.byteCount = static_cast<std::uint32_t>(file.size());
  VXLGDecodeParams p = NewBlock<VXLGDecodeParams>();
  p.outputWidth = width;
  p.outputHeight = height;
  p.pixelFormat = 0x2100u | (channels == 3 ? 0u : 14u);
  p.partial = 1;
  p.scaleMethod = scaleMethod;
  VXLGFileInfo info = NewBlock<VXLGFileInfo>();
  bool ok = VXLGSetDecoderInput(handle, &input) == 0 && VXLGGetFileInfo(handle, &info) == 0 &&
            VXLGStartDecode(handle, &p) == 0;
  if (ok) {
    out->resize(std::size_t(width) * height * channels);
    void* planes[1] = {out->data()};
    const std::int32_t stride = width * channels;
    VXLGDecodeStepParams step = NewBlock<VXLGDecodeStepParams>();
    step.planes = planes;
    step.strides = &stride;
    step.stepMode = 2;
    std::int32_t r = 0;
    while ((r = VXLGDecodeStep(handle, &step)) == 0 && step.percent != 100) {
    }
    ok = r == 0;
  }
  VXLGEndDecode(handle);
  VXLGCloseDecoder(handle);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vxl_read_bench <plug-in folder> <scratch folder> [repeats] [images...]\n");
    return 2;
  }
  const std::string pluginFolder = argv[1], scratch = argv[2];
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::vector<std::string> images(argv + std::min(argc, 4), argv + argc);
  if (images.empty()) images = ov::ListImageFiles({}, OV_TESTIMAGES_DIR);
  CreateDirectoryA(scratch.c_str(), nullptr);

  PluginModule plugin;
  std::string error;
  if (!plugin.Load(Wide(pluginFolder + "\\Orvanta 2.8bi"), &error)) {
    std::fprintf(stderr, "vxl_read_bench: %s\n", error.c_str());
    return 1;
  }
  HostServices services;
  services.SetPlayInfo(kHostPlayDontDisplay);
  FormatHost host(plugin, services);

  std::printf("%-16s %-7s %11s %10s %10s %6s %5s\n", "image", "open", "output", "plug-in ms", "engine ms", "ratio",
              "same");
  int failures = 0;
  double worst = 0;
  const HostFourCC percent = HostCode("#Prc");
  for (const std::string& path : images) {
    ov::ImageFile source;
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    name = name.substr(0, name.find_last_of('.'));
    const std::string vxlPath = scratch + "\\" + name + ".vxl";
    services.SetDescriptor({});
    if (!ov::ReadImageFile(path, &source, &error) || host.Write(DocumentFromImage(source), Wide(vxlPath)) != 0) {
      std::fprintf(stderr, "vxl_read_bench: %s: cannot save\n", path.c_str());
      ++failures;
      continue;
    }
    const std::int32_t channels = source.channels < 3 ? 1 : 3;
    struct Open {
      const char* name;
      double percent;
      HostFourCC speed;  // the plug-in's scale method key, or 0
      std::int32_t engineMethod;
    };
    for (const Open o : {Open{"1:1", 100, 0, 0}, Open{"4x HQ", 400, HostCode("ov2%"), 0}, Open{"1/4", 25, 0, 0}}) {
      std::vector<DescriptorItem> items;
      if (o.percent != 100)
        items = {DescriptorItem::UnitFloat(HostCode("ov2!"), percent, o.percent),
                 DescriptorItem::UnitFloat(HostCode("ov2@"), percent, o.percent)};
      if (o.speed != 0)
        items.push_back(DescriptorItem::Enumerated(HostCode("ov2A"), HostCode("ov2C"), o.speed));
      HostDocument document;
      const double viaPlugin = FastestChecked(repeats, [&] {
        services.SetDescriptor(items);
        document = HostDocument{};
        return host.Read(Wide(vxlPath), &document) == 0;
      });
      Bytes pixels;
      const double alone = viaPlugin < 0 ? -1 : FastestChecked(repeats, [&] {
        Bytes file;
        return ReadWholeFile(Wide(vxlPath), &file) &&
               EngineDecode(file, channels, document.width, document.height, o.engineMethod, &pixels);
      });
      if (viaPlugin < 0 || alone < 0) {
        std::fprintf(stderr, "vxl_read_bench: %s %s: the open failed (%s)\n", name.c_str(), o.name,
                     viaPlugin < 0 ? "plug-in" : "engine");
        ++failures;
        continue;
      }
      const double ratio = viaPlugin / alone;
      worst = std::max(worst, ratio);
      std::printf("%-16s %-7s %5d x %-5d %10.1f %10.1f %6.2f %5s\n", name.c_str(), o.name, document.width,
                  document.height, viaPlugin * 1000, alone * 1000, ratio, pixels == document.samples ? "yes" : "no");
    }
  }
  std::printf("worst ratio, plug-in against the engine alone: %.2f\n", worst);
  return failures == 0 ? 0 : 1;
}
