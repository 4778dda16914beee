/*
 * Checks the 2x enlargement of 8-bit planes and images against a reference written from the
 * expansion's rule. It also covers edge handling, clamping, 15-, 24- and 32-bit pixels,
 * replication, rejected arguments, cancellation and failed allocations. EnlargePlane2x allocates
 * its result through the context, so each helper and test frees or counts the context tracker's
 * allocations afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "compressor/interface/CompressorContext.h"
#include "compressor/planes/PlaneEnlargement.h"
#include "tests/compressor/SearchFixtures.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

using testing::NewContext;

// Progress callback that answers non-zero on every report, which ReportProgress turns into a
// cancel.
std::int16_t FXENC_CALL CancelAlways(std::int32_t, std::int32_t) { return 1; }

// Each output pixel is e -/+ (f - d) / 8 -/+ (h - b) / 8 +/- k / 64 rounded half up, with the
// neighbourhood's missing rows and columns repeating the edge, clamped to 0..255.
std::vector<std::uint8_t> ReferenceEnlargement(const std::vector<std::uint8_t>& plane, int w, int h) {
  // Clamps each coordinate into the plane, so a neighbour outside it reads the nearest edge pixel;
  // a one-pixel-wide plane therefore has no horizontal gradient.
  auto at = [&](int x, int y) -> int {
    x = x < 0 ? 0 : (x >= w ? w - 1 : x);
    y = y < 0 ? 0 : (y >= h ? h - 1 : y);
    return plane[y * w + x];
  };
  std::vector<std::uint8_t> out(4 * w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Both gradients are scaled by 8 so that, over the common denominator 64, they weigh 1/8 of
      // a central difference.
      const int gx = 8 * (at(x + 1, y) - at(x - 1, y)), gy = 8 * (at(x, y + 1) - at(x, y - 1));
      // Cross term of the four diagonal neighbours; for the "cross term" case below, k = (0 - 64)
      // - (64 - 0) = -128.
      const int k = (at(x + 1, y + 1) - at(x - 1, y + 1)) - (at(x + 1, y - 1) - at(x - 1, y - 1));
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int sx = dx ? 1 : -1, sy = dy ? 1 : -1;
          // The +32 is the half for rounding. For the ramp's centre, gx = 8 * (116 - 100) = 128,
          // so the top-left numerator is 6912 - 128 + 32 = 6816, giving 106 and the expected
          // value.
          const int numerator = 64 * at(x, y) + sx * gx + sy * gy + sx * sy * k + 32;
          // Floor division also for negative numerators: -96 gives -((96 + 63) / 64) = -2, where
          // plain truncation would give -1.
          int v = numerator >= 0 ? numerator / 64 : -((-numerator + 63) / 64);
          v = v < 0 ? 0 : (v > 255 ? 255 : v);
          // Output pixel (2x + dx, 2y + dy) of a plane 2w wide.
          out[(2 * y + dy) * 2 * w + 2 * x + dx] = static_cast<std::uint8_t>(v);
        }
      }
    }
  }
  return out;
}

// Returns an empty vector when EnlargePlane2x leaves no output. Frees everything the context
// tracked, the enlarged plane included, after copying its 4wh bytes.
std::vector<std::uint8_t> Enlarge(const std::vector<std::uint8_t>& plane, std::uint32_t w, std::uint32_t h,
                                  std::int32_t* status = nullptr) {
  auto context = NewContext();
  std::uint8_t* out = nullptr;
  const std::int32_t result = EnlargePlane2x(*context, plane.data(), w, h, &out);
  if (status) *status = result;
  std::vector<std::uint8_t> enlarged;
  if (out) enlarged.assign(out, out + 4 * w * h);
  context->tracker.FreeAllTracked();
  return enlarged;
}

TEST(PlaneEnlargement, WorkedCases) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> plane;  // 3 x 3
    std::uint8_t expected[4];         // the centre pixel's top-left, top-right, bottom-left, bottom-right
  };
  const Case cases[] = {
      {"flat", {77, 77, 77, 77, 77, 77, 77, 77, 77}, {77, 77, 77, 77}},
      {"ramp", {100, 108, 116, 100, 108, 116, 100, 108, 116}, {106, 110, 106, 110}},
      {"clamp", {175, 255, 255, 175, 255, 255, 175, 255, 255}, {245, 255, 245, 255}},
      {"vertical ramp", {100, 100, 100, 108, 108, 108, 116, 116, 116}, {106, 106, 110, 110}},
      {"cross term", {0, 0, 64, 0, 0, 0, 64, 0, 0}, {0, 2, 2, 0}},      // k = -128
      {"saddle", {64, 0, 0, 0, 100, 0, 0, 0, 64}, {102, 98, 98, 102}},  // k = 128
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> out = Enlarge(c.plane, 3, 3);
    ASSERT_EQ(out.size(), 36u);
    // The centre input pixel (1, 1) maps to output rows 2 and 3, columns 2 and 3 of the 6-wide
    // result.
    const std::uint8_t got[4] = {out[2 * 6 + 2], out[2 * 6 + 3], out[3 * 6 + 2], out[3 * 6 + 3]};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.expected[i]) << c.name << " output " << i;
  }
  // A corner whose present neighbours equal it gives its own value (the missing ones repeat).
  const std::vector<std::uint8_t> corner = {200, 200, 9, 200, 200, 9, 9, 9, 9};
  // Pixel (0, 0) has gx = gy = k = 0 because its missing neighbours repeat 200, so all four
  // outputs at 0, 1, 6 and 7 stay 200.
  const std::vector<std::uint8_t> out = Enlarge(corner, 3, 3);
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 200);
  EXPECT_EQ(out[6], 200);
  EXPECT_EQ(out[7], 200);
}

TEST(PlaneEnlargement, EqualsTheExpansionOnRandomPlanes) {
  // Includes a 2 x 2 plane, where every neighbour is an edge, and a 1 x 5 plane, where every
  // horizontal neighbour is the pixel itself.
  for (auto [w, h] : {std::pair{32u, 32u}, std::pair{70u, 33u}, std::pair{2u, 2u}, std::pair{1u, 5u}}) {
    const std::vector<std::uint8_t> plane = testing::RandomBytes(w * h, w * 31 + h);
    EXPECT_EQ(Enlarge(plane, w, h), ReferenceEnlargement(plane, w, h)) << w << " x " << h;
  }
}

TEST(PlaneEnlargement, DepthsMethodsAndFailures) {
  const std::uint32_t w = 9, h = 7;
  const std::vector<std::uint8_t> planes[3] = {testing::RandomBytes(w * h, 1), testing::RandomBytes(w * h, 2),
                                               testing::RandomBytes(w * h, 3)};
  std::vector<std::uint8_t> enlarged[3];
  for (int k = 0; k < 3; ++k) enlarged[k] = ReferenceEnlargement(planes[k], w, h);
  auto context = NewContext();
  // 24- and 32-bit pixels are enlarged component by component; a fourth byte becomes 0.
  for (std::uint32_t bytes : {3u, 4u}) {
    // Filling the source with 0x5A makes the fourth byte non-zero, so the zero checked below comes
    // from the enlargement. 0xEE in the output shows any byte left unwritten.
    std::vector<std::uint8_t> source(w * h * bytes, 0x5A), out(4 * w * h * bytes, 0xEE);
    for (std::uint32_t p = 0; p < w * h; ++p)
      for (int k = 0; k < 3; ++k) source[p * bytes + k] = planes[k][p];
    ASSERT_EQ(EnlargeImage2x(*context, source.data(), w, h, 8 * bytes, kEnlargeExpansion, out.data(), {}), 0);
    for (std::uint32_t p = 0; p < 4 * w * h; ++p) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(out[p * bytes + k], enlarged[k][p]) << bytes << " " << p;
      if (bytes == 4) {
        ASSERT_EQ(out[p * 4 + 3], 0);
      }
    }
  }
  // 15-bit pixels: five bits a component, widened to 8 bits, packed back from the top five.
  {
    std::vector<std::uint8_t> source(w * h * 2), out(4 * w * h * 2);
    std::vector<std::uint8_t> widened[3];
    for (int k = 0; k < 3; ++k) widened[k].resize(w * h);
    for (std::uint32_t p = 0; p < w * h; ++p) {
      std::uint32_t v = 0;
      for (int k = 0; k < 3; ++k) {
        // Keeps the top five bits of the component; component k sits at bits 5k..5k+4, and bit 15
        // stays clear.
        const std::uint32_t five = planes[k][p] >> 3;
        v |= five << (5 * k);
        // Widens five bits to eight by repeating the top bits below: 31 becomes 248 | 7 = 255, 16
        // becomes 128 | 4 = 132.
        widened[k][p] = static_cast<std::uint8_t>(five << 3 | five >> 2);
      }
      // Little-endian 16-bit pixel.
      source[2 * p] = static_cast<std::uint8_t>(v);
      source[2 * p + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    ASSERT_EQ(EnlargeImage2x(*context, source.data(), w, h, 16, kEnlargeExpansion, out.data(), {}), 0);
    for (int k = 0; k < 3; ++k) {
      const std::vector<std::uint8_t> expected = ReferenceEnlargement(widened[k], w, h);
      for (std::uint32_t p = 0; p < 4 * w * h; ++p) {
        const std::uint32_t v = out[2 * p] | out[2 * p + 1] << 8;
        // The packed result holds only the top five bits of each enlarged component.
        ASSERT_EQ((v >> (5 * k)) & 31, expected[p] >> 3u) << k << " " << p;
      }
    }
  }
  // Replication copies each pixel into its 2 x 2 block.
  std::vector<std::uint8_t> out(4 * w * h);
  ASSERT_EQ(EnlargeImage2x(*context, planes[0].data(), w, h, 8, kEnlargeReplicate, out.data(), {}), 0);
  for (std::uint32_t y = 0; y < 2 * h; ++y)
    for (std::uint32_t x = 0; x < 2 * w; ++x) ASSERT_EQ(out[y * 2 * w + x], planes[0][(y / 2) * w + x / 2]);
  EXPECT_EQ(EnlargeImage2x(*context, planes[0].data(), w, h, 12, kEnlargeExpansion, out.data(), {}), -16);
  EXPECT_EQ(EnlargeImage2x(*context, planes[0].data(), w, h, 8, kEnlargeEdgeDirected, out.data(), {}), -10);
  EXPECT_EQ(EnlargeImage2x(*context, planes[0].data(), 0, h, 8, kEnlargeExpansion, out.data(), {}), -16);
  // Neither the successful nor the rejected calls leave any tracked allocation behind.
  EXPECT_EQ(context->tracker.Count(), 0);

  // Cancel at a band's progress check; a failed working block is -19, the plane itself -20.
  context->progressFunction = CancelAlways;
  context->progress.enabled = true;
  std::uint8_t* plane = nullptr;
  // A cancelled call returns -2, leaves the output pointer null and frees what it had allocated.
  EXPECT_EQ(EnlargePlane2x(*context, planes[0].data(), w, h, &plane), -2);
  EXPECT_EQ(plane, nullptr);
  EXPECT_EQ(context->tracker.Count(), 0);
  // Progress is turned off again so the allocation-failure runs below are not cancelled first.
  context->progress.enabled = false;
  {
    ov::testing::FailAllocation fail(1);
    EXPECT_EQ(EnlargePlane2x(*context, planes[0].data(), w, h, &plane), -20);
  }
  {
    ov::testing::FailAllocation fail(2);
    EXPECT_EQ(EnlargePlane2x(*context, planes[0].data(), w, h, &plane), -19);
  }
  // For a 24-bit image, whichever of the first three allocations fails, the status is -19.
  for (std::uint64_t k = 1; k <= 3; ++k) {
    ov::testing::FailAllocation fail(k);
    std::vector<std::uint8_t> colour(w * h * 3), enlargedColour(4 * w * h * 3);
    const std::int32_t status =
        EnlargeImage2x(*context, colour.data(), w, h, 24, kEnlargeExpansion, enlargedColour.data(), {});
    EXPECT_EQ(status, -19) << k;
  }
  EXPECT_EQ(context->tracker.Count(), 0);
}

}  // namespace
}  // namespace ov::fxenc
