// PSNR between a picture and its reference, as is and after registering: the enlargement
// methods place their samples on grids a pixel or two apart, so a figure at zero shift mixes
// placement with quality. Registering takes the whole-pixel shift within a few pixels that
// fits best over the interior that every shift keeps inside both pictures (measured on every
// pixel: a sparser search is fooled by textures that repeat).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ov {

struct ShiftedPsnr {
  double psnr = 0;  // dB; 99 for identical samples
  int dx = 0, dy = 0;  // the picture's sample (x, y) compared with the reference's (x + dx, y + dy)
};

// PSNR over all channels of the pixels margin or more in from the edges; picture(c, x, y)
// and reference(c, x, y) give the samples of pictures of width x height.
template <class Picture, class Reference>
double PsnrAtShift(const Picture& picture, const Reference& reference, std::int32_t width, std::int32_t height,
                   int channels, int dx, int dy, int margin) {
  double sum = 0;
  std::int64_t n = 0;
  for (std::int32_t y = margin; y < height - margin; ++y)
    for (std::int32_t x = margin; x < width - margin; ++x)
      for (int c = 0; c < channels; ++c) {
        const double d = double(picture(c, x, y)) - double(reference(c, x + dx, y + dy));
        sum += d * d;
        ++n;
      }
  if (n == 0) return 0;
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// The best whole-pixel shift within reach pixels each way, and its PSNR over the interior
// reach pixels in from every edge.
template <class Picture, class Reference>
ShiftedPsnr RegisteredPsnr(const Picture& picture, const Reference& reference, std::int32_t width, std::int32_t height,
                           int channels, int reach = 3) {
  ShiftedPsnr best;
  best.psnr = -1;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const double p = PsnrAtShift(picture, reference, width, height, channels, dx, dy, reach);
      // Ties go to the smaller shift.
      if (p > best.psnr || (p == best.psnr && std::abs(dx) + std::abs(dy) < std::abs(best.dx) + std::abs(best.dy))) {
        best.psnr = p;
        best.dx = dx;
        best.dy = dy;
      }
    }
  return best;
}

}  // namespace ov
