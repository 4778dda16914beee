/*
 * Converts decoded image files into interleaved 8-bit gray or RGB images and loads a list of them.
 * It can tile them into one large RGB mosaic, write any of them as binary PGM or PPM, and compare
 * sample buffers by PSNR. BenchOptions reads the shared flags one at a time from the caller's
 * argument loop, and its pnmFolder decides whether SavePnm writes anything.
 */
#include "bench/BenchImage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ov::bench {

BenchImage FromImageFile(const std::string& name, const ImageFile& file) {
  BenchImage image;
  image.name = name;
  image.width = file.width;
  image.height = file.height;
  // Files with fewer than 3 channels keep only the first sample of each pixel; files with 3 or
  // more keep the first three, so a 4-channel file drops its fourth.
  image.channels = file.channels < 3 ? 1 : 3;
  image.samples.reserve(static_cast<std::size_t>(file.width) * file.height * image.channels);
  for (std::int32_t y = 0; y < file.height; ++y)
    for (std::int32_t x = 0; x < file.width; ++x)
      for (std::int32_t c = 0; c < image.channels; ++c)
        image.samples.push_back(file.Row(y)[static_cast<std::size_t>(x) * file.channels + c]);
  return image;
}

bool LoadBenchImages(const std::vector<std::string>& inputs, std::vector<BenchImage>* images) {
  // Stops at the first file that cannot be read; images loaded before it stay appended to *images.
  for (const std::string& path : ListImageFiles(inputs, OV_TESTIMAGES_DIR)) {
    ImageFile file;
    std::string error;
    if (!ReadImageFile(path, &file, &error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return false;
    }
    images->push_back(FromImageFile(ImageName(path), file));
  }
  return true;
}

BenchImage Mosaic(const std::vector<BenchImage>& parts) {
  BenchImage m;
  m.name = "mosaic";
  m.width = 4000;
  m.height = 3500;
  m.channels = 3;
  m.samples.resize(static_cast<std::size_t>(m.width) * m.height * 3);
  std::int32_t x = 0, y = 0, rowHeight = 0;
  // Parts are taken round-robin by k, so parts must not be empty. With 512-wide parts they land at
  // x = 0, 512, ..., 3584, and the eighth is clipped to 416 columns. Then x = 4096 starts the next
  // row below the tallest part of this row.
  for (std::size_t k = 0; y < m.height; ++k) {
    const BenchImage& p = parts[k % parts.size()];
    if (x >= m.width) {
      x = 0;
      y += rowHeight;
      rowHeight = 0;
      if (y >= m.height) break;
    }
    for (std::int32_t py = 0; py < p.height && y + py < m.height; ++py)
      for (std::int32_t px = 0; px < p.width && x + px < m.width; ++px)
        for (std::int32_t c = 0; c < 3; ++c)
          m.samples[(static_cast<std::size_t>(y + py) * m.width + x + px) * 3 + c] =
              p.samples[(static_cast<std::size_t>(py) * p.width + px) * p.channels + (p.channels == 3 ? c : 0)];
    x += p.width;
    rowHeight = std::max(rowHeight, p.height);
  }
  return m;
}

bool WritePnm(const std::string& path, const BenchImage& image) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P%d\n%d %d\n255\n", image.channels == 1 ? 5 : 6, image.width, image.height);
  std::fwrite(image.samples.data(), 1, image.samples.size(), f);
  return std::fclose(f) == 0;
}

double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    squares += d * d;
  }
  // Equals 10·log10(255²/MSE). A difference of 1 in every sample gives an MSE of 1 and about 48.13
  // dB; n = 0 also gives 99.
  return squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / squares);
}

bool BenchOptions::Take(int argc, char** argv, int* i) {
  const std::string arg = argv[*i];
  if (arg == "--repeat" && *i + 1 < argc) {
    // A value that atoi cannot read gives 0, which becomes 1. An option with no value after it
    // falls through and returns false.
    repeat = std::max(1, std::atoi(argv[++*i]));
    return true;
  }
  if (arg == "--pnm" && *i + 1 < argc) {
    pnmFolder = argv[++*i];
    return true;
  }
  return false;
}

void BenchOptions::SavePnm(const BenchImage& image) const {
  if (!pnmFolder.empty()) WritePnm(pnmFolder + "/" + image.name + (image.channels == 1 ? ".pgm" : ".ppm"), image);
}

}  // namespace ov::bench
