// Registering a picture to its reference: a known shift is found and then measures as exact,
// and the plain figure at zero shift is what the samples give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/imagefile/PictureCompare.h"

namespace ov {
namespace {

// A pattern with detail at every scale, so that every shift but the right one differs.
std::uint8_t Pattern(int c, std::int32_t x, std::int32_t y) {
  return std::uint8_t((x * 37 + y * 91 + c * 50 + (x * y) % 23 + ((x ^ y) & 8) * 9) & 255);
}

TEST(PictureCompare, AShiftedPictureRegistersToItsShiftAndMeasuresExact) {
  for (const auto& [width, height] : {std::pair{40, 30}, std::pair{300, 260}}) {
    for (int dx = -3; dx <= 3; dx += 2)
      for (int dy = -2; dy <= 3; dy += 5) {
        // The picture's (x, y) shows the reference's (x + dx, y + dy).
        auto picture = [&](int c, std::int32_t x, std::int32_t y) { return Pattern(c, x + dx, y + dy); };
        const ShiftedPsnr r = RegisteredPsnr(picture, Pattern, width, height, 3);
        EXPECT_EQ(r.dx, dx) << width;
        EXPECT_EQ(r.dy, dy) << width;
        EXPECT_EQ(r.psnr, 99);
        EXPECT_LT(PsnrAtShift(picture, Pattern, width, height, 3, 0, 0, 0), 20) << "as is, the shift shows";
      }
  }
}

TEST(PictureCompare, ThePsnrIsWorkedFromTheSquaredError) {
  // Every sample one level off: MSE 1, PSNR 20 log10(255).
  auto off = [](int c, std::int32_t x, std::int32_t y) { return std::uint8_t(Pattern(c, x, y) ^ 1); };
  EXPECT_NEAR(PsnrAtShift(off, Pattern, 16, 16, 1, 0, 0, 0), 20 * std::log10(255.0), 1e-9);
  // The margin leaves the edges out: a difference only there does not count.
  auto edge = [](int c, std::int32_t x, std::int32_t y) { return std::uint8_t(x == 0 ? 0 : Pattern(c, x, y)); };
  EXPECT_EQ(PsnrAtShift(edge, Pattern, 16, 16, 1, 0, 0, 1), 99);
  EXPECT_LT(PsnrAtShift(edge, Pattern, 16, 16, 1, 0, 0, 0), 99);
}

}  // namespace
}  // namespace ov
