// Quality and speed of the enlargement methods on real pictures. Each image (gray or RGB;
// every colour channel enlarged as its own plane) is cropped to a multiple of 4, shrunk
// by 4 with the area-average resampler and enlarged back by 4 with each method; the
// result is compared with the cropped original.
//
//   enlarge [--out DIR] [image files or folders...]   (default: the sample images)
//
// Prints one CSV row per image and method: image,method,psnr_db,ms_per_output_mpx, the
// PSNR over all channels, and the time per million output pixels (all their channels)
// of the fastest of several runs of an enlarger that is already set up.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pixels/PixelOperation.h"
#include "pixels/PlanarStore.h"
#include "platform/imagefile/ImageFile.h"
#include "scaling/EnlargerFactory.h"
#include "scaling/ResamplerFactory.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Method {
  const char* name;
  bool resampler;        // from CreateResampler rather than CreateEnlarger
  std::uint32_t number;  // its method number there
};

const Method kMethods[] = {
    {"hq", false, ov::EnlargeFractalTwoStep},
    {"fractal", false, ov::EnlargeFractal},
    {"fractal-activity", false, ov::EnlargeFractalActivity},
    {"fast", false, ov::EnlargeEdgeDirected},
    {"turbo", false, ov::EnlargeCubicFixed},
    {"cubic", true, ov::ResampleCubic},
};

// A planar 8-bit image with a region over all its channels.
struct Planes {
  ov::PlanarStore store;
  ov::PixelRegion region;
  Planes(std::uint16_t channels, std::int32_t width, std::int32_t height) : store(channels, 8, width * height) {
    if (store.Allocate() != 0) {
      std::fprintf(stderr, "out of memory\n");
      std::exit(1);
    }
    region.SetOverStore(ov::Rect(0, 0, height, width), &store);
  }
  std::uint8_t* Row(std::uint16_t channel, std::int32_t y) const { return region.ChannelOrigin(channel) + std::ptrdiff_t{y} * region.rowStride; }
};

double Psnr(const Planes& a, const Planes& b, std::uint16_t channels, std::int32_t width, std::int32_t height) {
  double sum = 0;
  for (std::uint16_t c = 0; c < channels; ++c) {
    for (std::int32_t y = 0; y < height; ++y) {
      const std::uint8_t* p = a.Row(c, y);
      const std::uint8_t* q = b.Row(c, y);
      for (std::int32_t x = 0; x < width; ++x) sum += double(p[x] - q[x]) * (p[x] - q[x]);
    }
  }
  const double mse = sum / (double(channels) * width * height);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Runs op until at least minSeconds have passed (and at least 3 times) after one warm-up
// run; the fastest run in seconds, or a negative value when a run fails.
double TimeRuns(ov::PixelOperation* op, const ov::PixelRegion& source, const ov::PixelRegion& target) {
  if (op->RunFitted(source, target) != 0) return -1;
  double best = 1e30, total = 0;
  for (int run = 0; run < 3 || total < 0.5; ++run) {
    const Clock::time_point start = Clock::now();
    if (op->RunFitted(source, target) != 0) return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = seconds < best ? seconds : best;
    total += seconds;
  }
  return best;
}

bool WritePng(const std::string& path, const Planes& image, std::uint16_t channels, std::int32_t width,
              std::int32_t height) {
  ov::ImageFile file;
  file.width = width;
  file.height = height;
  file.channels = channels;
  file.samples.resize(std::size_t(width) * height * channels);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::uint16_t c = 0; c < channels; ++c)
      for (std::int32_t x = 0; x < width; ++x) file.Row(y)[std::size_t(x) * channels + c] = image.Row(c, y)[x];
  std::string error;
  if (!ov::WritePngFile(path, file, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string outDir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::printf("usage: %s [--out DIR] [image files or folders...]\n", argv[0]);
      return 0;
    } else {
      args.push_back(arg);
    }
  }
  if (!outDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error) {
      std::fprintf(stderr, "%s: %s\n", outDir.c_str(), error.message().c_str());
      return 1;
    }
  }
  const std::vector<std::string> files = ov::ListImageFiles(args, OV_TESTIMAGES_DIR);
  if (files.empty()) {
    std::fprintf(stderr, "no image files\n");
    return 1;
  }

  int failures = 0;
  std::printf("image,method,psnr_db,ms_per_output_mpx\n");
  for (const std::string& path : files) {
    ov::ImageFile file;
    std::string error;
    if (!ov::ReadImageFile(path, &file, &error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      ++failures;
      continue;
    }
    // Colour channels only: gray, or red, green and blue; an alpha channel is left out.
    const std::uint16_t channels = file.channels >= 3 ? 3 : 1;
    const std::int32_t width = file.width & ~3, height = file.height & ~3;
    if (width == 0 || height == 0) {
      std::fprintf(stderr, "%s: smaller than 4 x 4\n", path.c_str());
      ++failures;
      continue;
    }
    Planes original(channels, width, height), small(channels, width / 4, height / 4), enlarged(channels, width, height);
    for (std::int32_t y = 0; y < height; ++y)
      for (std::uint16_t c = 0; c < channels; ++c)
        for (std::int32_t x = 0; x < width; ++x) original.Row(c, y)[x] = file.Row(y)[std::size_t(x) * file.channels + c];

    ov::HeldOperation<ov::PixelOperation> shrink(ov::CreateResampler(ov::ResampleAreaAverage, 1));
    if (!shrink || shrink->RunFitted(original.region, small.region) != 0) {
      std::fprintf(stderr, "%s: the reduction failed\n", path.c_str());
      ++failures;
      continue;
    }

    const std::string name = ov::ImageName(path);
    for (const Method& method : kMethods) {
      ov::HeldOperation<ov::PixelOperation> op(method.resampler ? ov::CreateResampler(method.number, 1)
                                                                 : ov::CreateEnlarger(method.number, 1));
      enlarged.region.Fill(0);
      double seconds = -1;
      if (op && (!op->NeedsSetup() || op->Setup(small.region.rect, enlarged.region.rect) == 0))
        seconds = TimeRuns(op.get(), small.region, enlarged.region);
      if (seconds < 0) {
        std::fprintf(stderr, "%s: %s failed\n", name.c_str(), method.name);
        ++failures;
        continue;
      }
      const double megapixels = double(width) * height / 1e6;
      std::printf("%s,%s,%.2f,%.2f\n", name.c_str(), method.name, Psnr(original, enlarged, channels, width, height),
                  seconds * 1000.0 / megapixels);
      std::fflush(stdout);
      if (!outDir.empty() && !WritePng(outDir + "/" + name + "-" + method.name + ".png", enlarged, channels, width, height))
        ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
