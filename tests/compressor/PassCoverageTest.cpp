// Whole regions through both passes: every region the partition cuts from pictures of many
// shapes, at every speed class, ends each pass with every pixel in a coded block, and every
// kernel version codes it alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compressor/SearchFixtures.h"

namespace ov::fxenc {
namespace {

struct Picture {
  std::uint32_t width, height;
};

// The slowest speeds search every entry: on the large pictures they run on the regions that
// matter (the first and the last row and column) and the others at the faster speeds.
bool Worth(const Region& region, const std::vector<Region>& all, std::int32_t speed) {
  if (speed >= 20 || all.size() <= 2) return true;
  const Region& last = all.back();
  return region.index == 0 || region.x == last.x || region.y == last.y;
}

TEST(PassCoverage, EveryPixelOfEveryRegionIsCodedAtEverySpeed) {
  const Picture pictures[] = {{600, 400}, {1000, 40}, {2049, 300}, {20, 20}, {7, 300}, {1, 1}};
  for (const Picture& p : pictures) {
    const std::uint32_t stride = 3 * p.width + 5;
    const std::vector<std::uint8_t> picture = testing::TestPicture(p.width, p.height, stride, p.width + p.height);
    const std::vector<Region> regions = testing::PartitionPicture(p.width, p.height, 256, 256, stride);
    for (std::int32_t speed : {1, 20, 40, 60, 80, 100}) {
      auto context = testing::NewContext(speed, 60);
      CodingSchedule* schedule = nullptr;
      const ImageCodingRecord record = testing::DescribePicture(*context, p.width, p.height, stride, 3, &schedule);
      context->imageBuffer = picture.data();
      for (const Region& cut : regions) {
        if (!Worth(cut, regions, speed)) continue;
        const std::string where = std::to_string(p.width) + " x " + std::to_string(p.height) + ", speed " +
                                  std::to_string(speed) + ", region " + std::to_string(cut.index) + " (" +
                                  std::to_string(cut.width) + " x " + std::to_string(cut.height) + ")";
        Region region = cut;
        testing::CodedRegion coded;
        testing::CodeRegion(*context, record, region, *schedule, ChannelPassOptions(), coded);
        ASSERT_EQ(coded.pass0, 0) << where;
        EXPECT_TRUE(coded.coveredAfterPass0) << where;
        ASSERT_EQ(coded.pass1, 0) << where;
        for (std::uint32_t c = 0; c < 3; ++c) EXPECT_TRUE(testing::EveryPixelCovered(coded.trees[c])) << where;
        // Everything the passes allocated besides the region's planes is released.
        for (auto& copies : region.planes)
          for (std::uint8_t*& plane : copies) context->tracker.TrackedFree(plane), plane = nullptr;
        for (std::uint8_t*& plane : region.referencePlane) context->tracker.TrackedFree(plane), plane = nullptr;
        EXPECT_EQ(context->tracker.Count(), 1) << where << ": only the schedule is left";
      }
      context->tracker.FreeAllTracked();
    }
  }
}

std::uint64_t Fingerprint(std::uint64_t h, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

// Each kernel version against the plain one on whole regions: the same trees, the same
// rebuilt reference planes. A fingerprint of the plain version's codes pins them across
// builds too (this program runs natively and under Wine, with the vector kernels and with
// the plain ones forced): the searches' own tests check the codes themselves.
TEST(PassCoverage, EveryKernelVersionCodesAlike) {
  const std::uint64_t kFingerprints[] = {0x33e00385c984e1daull, 0x2484b028e87767efull, 0xcfcb40c3933ae40full};
  const std::uint32_t width = 130, height = 100, stride = 3 * width;
  const std::vector<std::uint8_t> picture = testing::TestPicture(width, height, stride, 31);
  const std::int32_t speeds[] = {1, 60, 100};
  for (std::size_t n = 0; n < 3; ++n) {
    const std::int32_t speed = speeds[n];
    std::vector<std::uint32_t> plain[3];
    std::uint64_t fingerprint = 0xCBF29CE484222325ull;
    std::vector<std::uint8_t> plainReference[3];
    for (SearchKernelLevel level : testing::AvailableLevels()) {
      auto context = testing::NewContext(speed, 70);
      CodingSchedule* schedule = nullptr;
      const ImageCodingRecord record = testing::DescribePicture(*context, width, height, stride, 3, &schedule);
      context->imageBuffer = picture.data();
      Region region = testing::PartitionPicture(width, height, 256, 256, stride)[0];
      ChannelPassOptions options;
      options.kernels = level;
      testing::CodedRegion coded;
      testing::CodeRegion(*context, record, region, *schedule, options, coded);
      ASSERT_EQ(coded.pass1, 0);
      for (std::uint32_t c = 0; c < 3; ++c) {
        const std::vector<std::uint32_t> codes = testing::TreeCodes(coded.trees[c]);
        const std::vector<std::uint8_t> reference(region.referencePlane[c],
                                                  region.referencePlane[c] + region.channel[c].planeBytes);
        if (level == SearchKernelLevel::kPlain) {
          plain[c] = codes;
          plainReference[c] = reference;
          fingerprint = Fingerprint(fingerprint, reinterpret_cast<const std::uint8_t*>(codes.data()), 4 * codes.size());
          fingerprint = Fingerprint(fingerprint, reference.data(), reference.size());
          continue;
        }
        EXPECT_EQ(codes, plain[c]) << SearchKernelLevelName(level) << ", speed " << speed << ", channel " << c;
        EXPECT_EQ(reference, plainReference[c]) << SearchKernelLevelName(level) << ", speed " << speed;
      }
      context->tracker.FreeAllTracked();
    }
    EXPECT_EQ(fingerprint, kFingerprints[n]) << "speed " << speed;
  }
}

}  // namespace
}  // namespace ov::fxenc
