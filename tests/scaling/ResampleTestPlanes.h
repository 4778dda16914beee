// Small owned images for the resampler tests: a plane (or an interleaved image, or a
// bottom-up one) with its region, filled and read by the addressing rule; and the ways
// the tests run resamplers over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

#include "pixels/InterleavedStore.h"
#include "pixels/PixelOperation.h"
#include "pixels/PlaneStore.h"
#include "scaling/PackedPasses.h"
#include "scaling/ResamplerFactory.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {

// Where an image's samples sit in memory; the resamplers must not care.
enum class Layout { Plane, BottomUp, Interleaved };

class TestImage {
 public:
  TestImage(std::int16_t depth, std::int32_t width, std::int32_t height, Layout layout = Layout::Plane,
            std::uint16_t channels = 1)
      : width_(width), height_(height) {
    const std::int32_t count = width * height;
    if (layout == Layout::Interleaved) {
      // Three samples per pixel whatever the channels shown, so the pixel step differs
      // from the sample size.
      store_ = new (std::nothrow) InterleavedStore(3, depth, count);
    } else {
      store_ = new (std::nothrow) PlaneStore(depth, count);
    }
    if (store_->Allocate() != 0) std::abort();
    store_->Fill(0);
    const std::uint16_t shown = layout == Layout::Interleaved ? channels : 1;
    region.Set(Rect(0, 0, height, width), store_, width * store_->pixelStep, height, shown, IdentityChannelList,
               layout == Layout::BottomUp ? 1 : 0);
  }
  ~TestImage() { delete store_; }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::int32_t Get(std::int32_t x, std::int32_t y, int channel = 0) const { return GetSample(region, channel, x, y); }
  void Set(std::int32_t x, std::int32_t y, std::int32_t v, int channel = 0) { SetSample(region, channel, x, y, v); }
  void Fill(const std::function<std::int32_t(std::int32_t x, std::int32_t y)>& f, int channel = 0) {
    for (std::int32_t y = 0; y < height_; ++y)
      for (std::int32_t x = 0; x < width_; ++x) Set(x, y, f(x, y), channel);
  }
  void FillRandom(std::uint32_t seed, std::int32_t lowest, std::int32_t highest, int channel = 0) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> pick(lowest, highest);
    Fill([&](std::int32_t, std::int32_t) { return pick(random); }, channel);
  }
  std::vector<std::int32_t> Samples(int channel = 0) const {
    std::vector<std::int32_t> all;
    for (std::int32_t y = 0; y < height_; ++y)
      for (std::int32_t x = 0; x < width_; ++x) all.push_back(Get(x, y, channel));
    return all;
  }

  PixelRegion region;

 private:
  PixelStore* store_ = nullptr;
  std::int32_t width_, height_;
};

// The depth the tests give each sample size: unsigned 8 bits, signed 16 and 32 bits.
inline std::int16_t DepthFor(std::uint16_t bytes) { return bytes == 1 ? 8 : bytes == 2 ? -16 : -32; }

// A resampler from the factory, run by the holder protocol: Setup, then RunFitted.
inline int Resample(std::uint32_t method, std::uint16_t bytes, const TestImage& source, const TestImage& target) {
  HeldOperation<PixelOperation> op(CreateResampler(method, bytes));
  if (!op) return 1;
  const int status = op->Setup(source.region.rect, target.region.rect);
  return status != 0 ? status : op->RunFitted(source.region, target.region);
}

// The picture of source (a plane) resampled by run from each of sourceLayouts onto a
// w x h target in each of targetLayouts gives the samples of the plane-to-plane run.
inline void ExpectEveryLayoutGivesTheSameSamples(const std::function<int(const TestImage&, const TestImage&)>& run,
                                                 const TestImage& source, std::int32_t w, std::int32_t h,
                                                 std::initializer_list<Layout> sourceLayouts,
                                                 std::initializer_list<Layout> targetLayouts) {
  const std::int16_t depth = source.region.store->depthBits;
  TestImage reference(depth, w, h);
  ASSERT_EQ(run(source, reference), 0);
  for (Layout in : sourceLayouts) {
    for (Layout out : targetLayouts) {
      SCOPED_TRACE(::testing::Message() << "layouts " << static_cast<int>(in) << ", " << static_cast<int>(out));
      TestImage s(depth, source.Width(), source.Height(), in), t(depth, w, h, out);
      s.Fill([&](std::int32_t x, std::int32_t y) { return source.Get(x, y); });
      ASSERT_EQ(run(s, t), 0);
      EXPECT_EQ(t.Samples(), reference.Samples());
    }
  }
}

// A part run again from the source rows it reads and no others (PartSourceRows, then
// RunPartOfRows with a copy of just those rows), as a source too large to hold is run: it
// gives the part run's samples, expected (the part's size); with one row fewer at either end
// it is refused and writes nothing. *rows: the rows it read.
template <class PartRunner>
void ExpectThePartFromItsRowsAlone(PartRunner& op, const TestImage& source, std::int32_t tw, std::int32_t th,
                                   const Rect& part, const TestImage& expected, std::int32_t* rows) {
  const std::int16_t depth = source.region.store->depthBits;
  std::int32_t first = -1, count = -1;
  ASSERT_EQ(op.PartSourceRows(source.Width(), source.Height(), tw, th, part, &first, &count), 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(count, 1);
  ASSERT_LE(first + count, source.Height());
  *rows = count;
  const auto run = [&](std::int32_t from, std::int32_t n, TestImage& out) {
    TestImage held(depth, source.Width(), n);
    held.Fill([&](std::int32_t x, std::int32_t y) { return source.Get(x, from + y); });
    return op.RunPartOfRows(held.region, from, source.Height(), tw, th, part, out.region);
  };
  TestImage out(depth, part.Width(), part.Height(), Layout::BottomUp);
  ASSERT_EQ(run(first, count, out), 0);
  EXPECT_EQ(out.Samples(), expected.Samples());
  if (count < 2) return;
  for (const std::int32_t from : {first + 1, first}) {
    TestImage untouched(depth, part.Width(), part.Height());
    untouched.region.Fill(42);
    EXPECT_EQ(run(from, count - 1, untouched), 26) << "rows from " << from;
    for (std::int32_t v : untouched.Samples()) ASSERT_EQ(v, 42);
  }
}

// Selects the fixed-point resamplers' passes for a scope.
class ForcedPasses {
 public:
  explicit ForcedPasses(packed_pass_control::Mode mode) { packed_pass_control::Force(mode); }
  ~ForcedPasses() { packed_pass_control::Force(packed_pass_control::Mode::Automatic); }
};

}  // namespace ov::testing
