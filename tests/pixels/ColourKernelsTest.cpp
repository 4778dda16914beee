#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "pixels/ColourKernels.h"
#include "pixels/ProcessorFeatures.h"

namespace ov {
namespace {

// Every vector version this processor can run.
std::vector<ColourKernelLevel> VectorLevels() {
  std::vector<ColourKernelLevel> levels;
  for (ColourKernelLevel level : {ColourKernelLevel::kSse2, ColourKernelLevel::kSsse3, ColourKernelLevel::kAvx2})
    if (ColourKernelLevelAvailable(level)) levels.push_back(level);
  return levels;
}

// Each vector version (blocks plus a plain tail) against the plain rows, on every count up
// to a few blocks and at every byte offset, with 16-bit inputs anywhere in their range so
// that the clamps wrap as the tables do.
TEST(ColourKernels, VectorAndPlainRowsGiveTheSameBytes) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> rgb(3 * 80 + 16), planes(3 * (2 * 80 + 16));
  for (auto& b : rgb) b = static_cast<std::uint8_t>(random());
  for (auto& b : planes) b = static_cast<std::uint8_t>(random());
  for (ColourKernelLevel level : VectorLevels()) {
    for (int count = 0; count <= 70; ++count) {
      for (int offset = 0; offset < 3; ++offset) {
        SCOPED_TRACE(::testing::Message() << "level " << static_cast<int>(level) << " count " << count
                                          << " offset " << offset);
        const std::uint8_t* source = rgb.data() + offset;
        std::vector<std::uint8_t> fast(3 * 2 * 80 + 8, 0xEE), plain = fast;
        ForwardTransformRowAt(level, source, &fast[offset], &fast[offset + 160], &fast[offset + 320], count);
        ForwardTransformRowPlain(source, &plain[offset], &plain[offset + 160], &plain[offset + 320], count);
        ASSERT_EQ(fast, plain);

        const std::uint8_t* y = planes.data() + offset;
        std::vector<std::uint8_t> fastRgb(3 * 80 + 8, 0xEE), plainRgb = fastRgb;
        InverseTransformRowAt(level, y, y + 176, y + 352, &fastRgb[offset], count);
        InverseTransformRowPlain(y, y + 176, y + 352, &plainRgb[offset], count);
        ASSERT_EQ(fastRgb, plainRgb);
      }
    }
  }
}

TEST(ColourKernels, EveryClampResidueOfTheInverse) {
  // Y sweeps all 16-bit values with U and V fixed and then the other way round, so every
  // low-9-bit residue of G, G - U and G - V passes through the vector clamps.
  std::vector<std::uint8_t> y(2 * 65536), u(2 * 65536), v(2 * 65536), fast(3 * 65536), plain(3 * 65536);
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < 65536; ++i) {
      const std::int16_t s = static_cast<std::int16_t>(i), t = static_cast<std::int16_t>(i * 7 + pass);
      const std::int16_t a = pass == 0 ? s : t, b = pass == 1 ? s : t, c = pass == 2 ? s : t;
      std::memcpy(&y[2 * i], &a, 2);
      std::memcpy(&u[2 * i], &b, 2);
      std::memcpy(&v[2 * i], &c, 2);
    }
    InverseTransformRowPlain(y.data(), u.data(), v.data(), plain.data(), 65536);
    for (ColourKernelLevel level : VectorLevels()) {
      InverseTransformRowAt(level, y.data(), u.data(), v.data(), fast.data(), 65536);
      ASSERT_EQ(fast, plain) << "pass " << pass << " level " << static_cast<int>(level);
    }
  }
}

TEST(ColourKernels, TheEnvironmentCanForceThePlainRows) {
  if (PlainPathsRequested()) {
    EXPECT_EQ(ColourKernelLevelInUse(), ColourKernelLevel::kPlain);
  } else {
    EXPECT_TRUE(ColourKernelLevelAvailable(ColourKernelLevelInUse()));
  }
}

}  // namespace
}  // namespace ov
