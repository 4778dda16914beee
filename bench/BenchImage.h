// What the codec benchmarks measured against OpenJPEG share: their common options, the
// images as 8-bit gray or RGB and the large mosaic tiled from them, PGM/PPM copies for the
// peer's tools, PSNR, and the best time of repeated runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imagefile/ImageFile.h"

namespace ov::bench {

struct BenchImage {
  std::string name;
  std::int32_t width = 0, height = 0, channels = 0;  // 1 gray or 3 RGB
  std::vector<std::uint8_t> samples;                  // interleaved, top row first
};

// The file's gray or colour samples (alpha left out).
BenchImage FromImageFile(const std::string& name, const ImageFile& file);

// The images of the named files or folders (default: the sample images). False, with the
// reason printed, when one cannot be read.
bool LoadBenchImages(const std::vector<std::string>& inputs, std::vector<BenchImage>* images);

// 4000 x 3500 RGB: the images side by side, row after row, repeated over the area.
BenchImage Mosaic(const std::vector<BenchImage>& parts);

bool WritePnm(const std::string& path, const BenchImage& image);

// In dB for 8-bit samples; 99 when they are the same.
double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

// The options every one of these programs takes: --repeat n and --pnm folder.
struct BenchOptions {
  int repeat = 3;
  std::string pnmFolder;

  // Takes argv[*i], and the value after it (*i then moves past it), when it is one of
  // these options.
  bool Take(int argc, char** argv, int* i);
  // A PGM/PPM copy of the image in the --pnm folder, for the peer's tools (none without it).
  void SavePnm(const BenchImage& image) const;
};

// The best time of repeat runs; negative when one fails (returns other than 0).
template <class Run>
double BestSeconds(int repeat, Run run) {
  double best = 1e30;
  for (int k = 0; k < repeat; ++k) {
    const auto start = std::chrono::steady_clock::now();
    if (run() != 0) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace ov::bench
