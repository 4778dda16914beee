// Encoding through the codec's handle interface, as the format plug-in saves a picture:
// the whole image in one interleaved buffer, one call stepping it to the end, the file read
// out into memory. One CSV row per image (the sample images, then a 4000 x 3500 mosaic
// tiled from them): the lossless encode speed (best of --repeat runs) and file size, and
// the visually lossless file's size and PSNR (read back through the container reader and
// the plane codecs).
//
//   vxl_encode [--repeat n] [--pnm folder] [--no-mosaic] [images or folders]
//   vxl_encode --psnr a.pnm b.pnm      (PSNR of two PGM/PPM files of the same size)
//
// --pnm writes each image as PGM/PPM, for peers that read those formats.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchImage.h"
#include "bench/vxl/HandleEncode.h"
#include "tests/support/VxlReadBack.h"

namespace {

using ov::bench::BenchImage;
using ov::bench::Psnr;
using ov::bench::EncodeThroughHandles;

// The file's samples interleaved as the image holds them.
bool ReadBackSamples(const std::vector<std::uint8_t>& file, const BenchImage& image, std::vector<std::uint8_t>* out) {
  ov::testing::DecodedImage decoded;
  if (ov::testing::ReadBack(file, 0, &decoded) != 0 || decoded.channels.size() != std::size_t(image.channels)) return false;
  out->resize(image.samples.size());
  for (std::size_t i = 0; i < out->size(); ++i)
    (*out)[i] = static_cast<std::uint8_t>(decoded.channels[i % image.channels][i / image.channels]);
  return true;
}

// The next number of a PNM header, past white space and comment lines.
bool HeaderNumber(FILE* f, int* value) {
  int c = std::fgetc(f);
  while (c == '#' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
    if (c == '#')
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    c = std::fgetc(f);
  }
  if (c < '0' || c > '9') return false;
  *value = 0;
  while (c >= '0' && c <= '9' && *value < 1000000) {
    *value = *value * 10 + (c - '0');
    c = std::fgetc(f);
  }
  return true;  // the one white-space character after the number is consumed
}

bool ReadPnm(const std::string& path, BenchImage* image) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int kind = 0, maxValue = 0;
  bool ok = std::fgetc(f) == 'P' && std::fscanf(f, "%1d", &kind) == 1 && (kind == 5 || kind == 6) &&
            HeaderNumber(f, &image->width) && HeaderNumber(f, &image->height) && HeaderNumber(f, &maxValue) &&
            maxValue == 255;
  if (ok) {
    image->channels = kind == 6 ? 3 : 1;
    image->samples.resize(static_cast<std::size_t>(image->width) * image->height * image->channels);
    ok = std::fread(image->samples.data(), 1, image->samples.size(), f) == image->samples.size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  ov::bench::BenchOptions options;
  bool mosaic = true;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--psnr" && i + 2 < argc) {
      BenchImage a, b;
      if (!ReadPnm(argv[i + 1], &a) || !ReadPnm(argv[i + 2], &b) || a.samples.size() != b.samples.size()) {
        std::fprintf(stderr, "cannot compare %s and %s\n", argv[i + 1], argv[i + 2]);
        return 1;
      }
      std::printf("%.3f\n", Psnr(a.samples.data(), b.samples.data(), a.samples.size()));
      return 0;
    }
    if (options.Take(argc, argv, &i)) continue;
    if (arg == "--no-mosaic") {
      mosaic = false;
    } else {
      inputs.push_back(arg);
    }
  }
  std::vector<BenchImage> images;
  if (!ov::bench::LoadBenchImages(inputs, &images)) return 1;
  if (mosaic && !images.empty()) images.push_back(ov::bench::Mosaic(images));

  std::printf("image,width,height,channels,encode_mpx_s,lossless_bytes,lossy_bytes,lossy_psnr\n");
  for (const BenchImage& image : images) {
    options.SavePnm(image);
    std::vector<std::uint8_t> lossless, lossy, shown;
    const double best = ov::bench::BestSeconds(options.repeat, [&] { return EncodeThroughHandles(image, 0, &lossless); });
    if (best < 0) {
      std::fprintf(stderr, "%s: encoding failed\n", image.name.c_str());
      return 1;
    }
    if (EncodeThroughHandles(image, 1, &lossy) != 0 || !ReadBackSamples(lossy, image, &shown)) {
      std::fprintf(stderr, "%s: the visually lossless file failed\n", image.name.c_str());
      return 1;
    }
    std::printf("%s,%d,%d,%d,%.3f,%zu,%zu,%.3f\n", image.name.c_str(), image.width, image.height, image.channels,
                double(image.width) * image.height / 1e6 / best, lossless.size(), lossy.size(),
                Psnr(image.samples.data(), shown.data(), shown.size()));
    std::fflush(stdout);
  }
  return 0;
}
