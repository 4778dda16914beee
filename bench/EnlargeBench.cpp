// Quality and speed of the enlargement methods on real pictures. Each image (gray or RGB;
// every colour channel enlarged as its own plane) is cropped to a multiple of 4, shrunk
// by 4 with the area-average resampler and enlarged back by 4 with each method; the
// result is compared with the cropped original. After the images given comes a mosaic
// of them of at least 4 megapixels, as large as a photograph the user opens.
//
//   enlarge [--out DIR] [--methods hq,fast,...] [image files or folders...]
//                                                 (default: the sample images, all methods)
//
// Prints one CSV row per image and method: image,method,psnr_db,aligned_psnr_db,shift_x,shift_y,
// plain_ms,vector_ms,plain_over_vector,vector_over_fast: the PSNR over all channels as the
// picture stands and after registering it to the best whole-pixel shift within 3 pixels (the
// methods place their samples on grids a pixel or two apart, which the plain figure mixes
// with their quality), with that shift; the time per million
// output pixels (all their channels) of the fastest of several runs of an enlarger that
// is already set up, with the plain passes forced and with the vector passes the
// processor offers, measured one after the other in this run; their ratio; and the
// vector time as a multiple of the edge-directed doubling's ("fast") on the same image.
// Both passes must give the same samples: a difference counts as a failure.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pixels/PixelOperation.h"
#include "pixels/PlanarStore.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/imagefile/PictureCompare.h"
#include "scaling/EnlargerFactory.h"
#include "scaling/FractalKernels.h"
#include "scaling/PackedPasses.h"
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

// Every vector pass of the enlargers and resamplers off, or back to the processor's choice.
void ForcePlainPasses(bool plain) {
  ov::packed_pass_control::Force(plain ? ov::packed_pass_control::Mode::Plain : ov::packed_pass_control::Mode::Automatic);
  if (plain) {
    ov::fractal_kernel_control::Force(ov::FractalKernelLevel::kPlain);
  } else {
    ov::fractal_kernel_control::Automatic();
  }
}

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
  bool SameSamples(const Planes& other, std::uint16_t channels, std::int32_t width, std::int32_t height) const {
    for (std::uint16_t c = 0; c < channels; ++c)
      for (std::int32_t y = 0; y < height; ++y)
        if (std::memcmp(Row(c, y), other.Row(c, y), std::size_t(width)) != 0) return false;
    return true;
  }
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

struct Picture {
  std::string name;
  ov::ImageFile file;
};

// An RGB mosaic of at least 4 megapixels: a grid of 512 x 512 cells, each holding one of
// the pictures in turn (gray ones in all three channels), mirrored at its edges where the
// picture is smaller than the cell.
Picture Mosaic(const std::vector<Picture>& pictures) {
  constexpr std::int32_t kCell = 512, kColumns = 4, kRows = 4;
  Picture mosaic{"mosaic", {}};
  ov::ImageFile& m = mosaic.file;
  m.width = kCell * kColumns;
  m.height = kCell * kRows;
  m.channels = 3;
  m.samples.resize(std::size_t(m.width) * m.height * 3);
  auto mirror = [](std::int32_t v, std::int32_t n) {
    v %= 2 * n;
    return v < n ? v : 2 * n - 1 - v;
  };
  for (std::int32_t cell = 0; cell < kColumns * kRows; ++cell) {
    const ov::ImageFile& p = pictures[cell % pictures.size()].file;
    const std::int32_t left = cell % kColumns * kCell, top = cell / kColumns * kCell;
    for (std::int32_t y = 0; y < kCell; ++y) {
      const std::uint8_t* from = p.Row(mirror(y, p.height));
      std::uint8_t* to = m.Row(top + y) + std::size_t(left) * 3;
      for (std::int32_t x = 0; x < kCell; ++x)
        for (int c = 0; c < 3; ++c) to[3 * x + c] = from[std::size_t(mirror(x, p.width)) * p.channels + (p.channels >= 3 ? c : 0)];
    }
  }
  return mosaic;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string outDir;
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (arg == "--methods" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      for (std::string name; std::getline(list, name, ',');) chosen.push_back(name);
    } else if (arg == "--help" || arg == "-h") {
      std::printf("usage: %s [--out DIR] [--methods hq,fractal,...] [image files or folders...]\n", argv[0]);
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
  std::vector<Method> methods;
  for (const Method& method : kMethods) {
    // The edge-directed doubling runs whenever any method does: it is every ratio's peer.
    if (chosen.empty() || std::strcmp(method.name, "fast") == 0 ||
        std::find(chosen.begin(), chosen.end(), method.name) != chosen.end())
      methods.push_back(method);
  }

  int failures = 0;
  std::vector<Picture> pictures;
  for (const std::string& path : ov::ListImageFiles(args, OV_TESTIMAGES_DIR)) {
    Picture picture{ov::ImageName(path), {}};
    std::string error;
    if (!ov::ReadImageFile(path, &picture.file, &error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      ++failures;
      continue;
    }
    pictures.push_back(std::move(picture));
  }
  if (pictures.empty()) {
    std::fprintf(stderr, "no image files\n");
    return 1;
  }
  pictures.push_back(Mosaic(pictures));

  std::printf("image,method,psnr_db,aligned_psnr_db,shift_x,shift_y,plain_ms_per_output_mpx,vector_ms_per_output_mpx,plain_over_vector,vector_over_fast\n");
  for (const Picture& picture : pictures) {
    const ov::ImageFile& file = picture.file;
    const std::string& name = picture.name;
    // Colour channels only: gray, or red, green and blue; an alpha channel is left out.
    const std::uint16_t channels = file.channels >= 3 ? 3 : 1;
    const std::int32_t width = file.width & ~3, height = file.height & ~3;
    if (width == 0 || height == 0) {
      std::fprintf(stderr, "%s: smaller than 4 x 4\n", name.c_str());
      ++failures;
      continue;
    }
    Planes original(channels, width, height), small(channels, width / 4, height / 4);
    Planes plainResult(channels, width, height), enlarged(channels, width, height);
    for (std::int32_t y = 0; y < height; ++y)
      for (std::uint16_t c = 0; c < channels; ++c)
        for (std::int32_t x = 0; x < width; ++x) original.Row(c, y)[x] = file.Row(y)[std::size_t(x) * file.channels + c];

    ov::HeldOperation<ov::PixelOperation> shrink(ov::CreateResampler(ov::ResampleAreaAverage, 1));
    if (!shrink || shrink->RunFitted(original.region, small.region) != 0) {
      std::fprintf(stderr, "%s: the reduction failed\n", name.c_str());
      ++failures;
      continue;
    }

    struct Row {
      const Method* method;
      double psnr;
      ov::ShiftedPsnr aligned;
      double plain, vector;
    };
    std::vector<Row> rows;
    double fastSeconds = 0;
    const double megapixels = double(width) * height / 1e6;
    for (const Method& method : methods) {
      ov::HeldOperation<ov::PixelOperation> op(method.resampler ? ov::CreateResampler(method.number, 1)
                                                                 : ov::CreateEnlarger(method.number, 1));
      if (!op || (op->NeedsSetup() && op->Setup(small.region.rect, enlarged.region.rect) != 0)) {
        std::fprintf(stderr, "%s: %s cannot be set up\n", name.c_str(), method.name);
        ++failures;
        continue;
      }
      plainResult.region.Fill(0);
      enlarged.region.Fill(0);
      ForcePlainPasses(true);
      const double plain = TimeRuns(op.get(), small.region, plainResult.region);
      ForcePlainPasses(false);
      const double vector = TimeRuns(op.get(), small.region, enlarged.region);
      if (plain < 0 || vector < 0) {
        std::fprintf(stderr, "%s: %s failed\n", name.c_str(), method.name);
        ++failures;
        continue;
      }
      if (!enlarged.SameSamples(plainResult, channels, width, height)) {
        std::fprintf(stderr, "%s: %s: the vector passes give other samples than the plain ones\n", name.c_str(),
                     method.name);
        ++failures;
      }
      if (std::strcmp(method.name, "fast") == 0) fastSeconds = vector;
      const ov::ShiftedPsnr aligned = ov::RegisteredPsnr(
          [&](int c, std::int32_t x, std::int32_t y) { return enlarged.Row(std::uint16_t(c), y)[x]; },
          [&](int c, std::int32_t x, std::int32_t y) { return original.Row(std::uint16_t(c), y)[x]; }, width, height,
          channels);
      rows.push_back({&method, Psnr(original, enlarged, channels, width, height), aligned, plain, vector});
      if (!outDir.empty() && !WritePng(outDir + "/" + name + "-" + method.name + ".png", enlarged, channels, width, height))
        ++failures;
    }
    for (const Row& row : rows) {
      std::printf("%s,%s,%.2f,%.2f,%+d,%+d,%.2f,%.2f,%.2f,%.2f\n", name.c_str(), row.method->name, row.psnr,
                  row.aligned.psnr, row.aligned.dx, row.aligned.dy, row.plain * 1000.0 / megapixels, row.vector * 1000.0 / megapixels, row.plain / row.vector,
                  fastSeconds > 0 ? row.vector / fastSeconds : 0.0);
    }
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
