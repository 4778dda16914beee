/*
 * Tests the pixel stores and their factory. Depth gives the sample size and value range. Changing
 * the layout frees owned data, while memory supplied by the caller is only forgotten. Copies of a
 * store view its data and never own it, and CopyFrom moves samples only between stores of one
 * sample size. Channel indexes and counts past 24 are refused, and pixel and byte counts that
 * would overflow are reported as failures. Allocation failure is checked at every step.
 */
#include <gtest/gtest.h>

#include <memory>

#include "pixels/InterleavedStore.h"
#include "pixels/PixelStoreFactory.h"
#include "pixels/PlanarStore.h"
#include "pixels/PlaneStore.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

TEST(PixelStore, DepthGivesSampleSizeAndSymmetricRange) {
  // bytes is ceil(|depth| / 8), and a negative depth means signed samples with a symmetric range.
  // For example, -9 gives plus or minus 255 and 21 gives 3 bytes with a maximum of 2^21 - 1.
  struct Case { std::int16_t depth; std::uint16_t bytes; std::int32_t min, max; };
  const Case cases[] = {
      {8, 1, 0, 255},          {12, 2, 0, 4095},         {16, 2, 0, 65535},      {-9, 2, -255, 255},
      {-10, 2, -511, 511},     {-16, 2, -32767, 32767},  {21, 3, 0, 2097151},    {-32, 4, -2147483647, 2147483647},
      {31, 4, 0, INT32_MAX},   {32, 4, 0, INT32_MAX},  // a 32-bit unsigned range saturates, it never clamps to 0
  };
  for (const Case& c : cases) {
    PlaneStore s(c.depth);
    EXPECT_EQ(s.bytesPerSample, c.bytes) << c.depth;
    EXPECT_EQ(s.MinSample(), c.min) << c.depth;
    EXPECT_EQ(s.MaxSample(), c.max) << c.depth;
  }
}

TEST(PixelStore, ChangingTheLayoutFreesOwnedDataButRelabellingTheDepthKeepsIt) {
  PlanarStore s(2, 12, 10);
  ASSERT_EQ(s.Allocate(), 0);
  std::uint8_t* before = s.channelData[0];
  // -9 still needs two-byte samples, so the owned buffer survives the relabel.
  s.SetDepth(-9);  // same two-byte samples
  EXPECT_EQ(s.channelData[0], before);
  s.SetPixelCount(1, 10);  // same count
  EXPECT_EQ(s.channelData[0], before);
  // A new pixel count frees the owned buffer and clears ownsData, and Allocate must be called
  // again.
  s.SetPixelCount(1, 11);
  EXPECT_EQ(s.channelData[0], nullptr);
  EXPECT_EQ(s.ownsData, 0);

  PlaneStore p(8, 4);
  ASSERT_EQ(p.Allocate(), 0);
  // Going from 8 to 16 bits doubles the sample size, so the buffer is freed and pixelStep becomes
  // 2.
  p.SetDepth(16);
  EXPECT_EQ(p.data, nullptr);
  EXPECT_EQ(p.pixelStep, 2);
}

TEST(PixelStore, FreeForgetsCallerMemoryWithoutReleasingIt) {
  std::uint8_t buffer[16];
  // With caller memory, a plane store's Free only nulls its pointer. The planar store's Free below
  // keeps the caller's pointers in place.
  PlaneStore p(8, 16, buffer);
  p.Free();
  EXPECT_EQ(p.data, nullptr);

  std::uint8_t a[4], b[4];
  std::uint8_t* pointers[] = {a, b};
  PlanarStore s(2, 8, 4, pointers);
  s.Free();
  EXPECT_EQ(s.channelData[0], a);
  EXPECT_EQ(s.channelData[1], b);
}

TEST(PixelStore, InterleavedGeometry) {
  // The plane treats each 3 * 2 = 6 byte pixel as one sample, so channel 2 starts 2 * 2 = 4 bytes
  // into it.
  InterleavedStore s(3, 16, 5);
  EXPECT_EQ(s.pixelStep, 6);
  EXPECT_EQ(s.plane.bytesPerSample, 6);
  ASSERT_EQ(s.Allocate(), 0);
  EXPECT_EQ(s.ChannelData(2), s.plane.data + 4);
  EXPECT_EQ(s.PixelCount(2), 5);
  EXPECT_EQ(s.PixelCount(3), 0);
  // A new channel count changes pixelStep to 4 * 2 = 8 and drops the allocated data.
  s.SetChannelCount(4);
  EXPECT_EQ(s.pixelStep, 8);
  EXPECT_EQ(s.ChannelData(0), nullptr);
}

TEST(PixelStore, InterleavedViewOfCallerMemoryKeepsItsPointer) {
  // A caller's buffer of whole pixels: the view must address it however wide a pixel is.
  std::uint8_t buffer[4 * 6] = {};
  const std::int16_t depths[] = {8, 16};
  for (std::int16_t depth : depths) {
    InterleavedStore view(3, depth, 4, buffer);
    EXPECT_EQ(view.ChannelData(0), buffer);
    EXPECT_EQ(view.ChannelData(2), buffer + 2 * view.bytesPerSample);
    EXPECT_EQ(view.ChannelData(3), nullptr);  // no fourth sample in these pixels
    view.Free();
    EXPECT_EQ(view.ChannelData(0), nullptr);  // forgotten, not released
  }
}

TEST(PixelStore, PlaneAnswersForChannelZeroOnly) {
  PlaneStore p(8, 9);
  ASSERT_EQ(p.Allocate(), 0);
  EXPECT_EQ(p.PixelCount(0), 9);
  EXPECT_EQ(p.PixelCount(1), 0);
  // A plane store answers PixelCount only for channel 0, but ChannelData hands back the plane for
  // any channel.
  EXPECT_EQ(p.ChannelData(1), p.data);
}

TEST(PixelStore, ReserveOnlyGrows) {
  GrowablePlaneStore g(8);
  ASSERT_EQ(g.Reserve(Rect(0, 0, 10, 10)), 0);
  std::uint8_t* first = g.data;
  EXPECT_EQ(g.capacity, 100);
  // A smaller request keeps both the buffer and pixelCount.
  ASSERT_EQ(g.Reserve(Rect(0, 0, 5, 5)), 0);
  EXPECT_EQ(g.data, first);
  EXPECT_EQ(g.pixelCount, 100);
  ASSERT_EQ(g.Reserve(Rect(0, 0, 11, 10)), 0);
  EXPECT_EQ(g.capacity, 110);
  // 70000 * 70000 is 4.9e9 samples, past INT32_MAX, so Reserve returns 1.
  EXPECT_EQ(g.Reserve(Rect(0, 0, 70000, 70000)), 1);  // the sample count does not fit
}

TEST(PixelStore, CopyFromCopiesTheSmallerCountAndNothingIntoAStoreWithoutData) {
  PlanarStore small(2, 8, 3), large(2, 8, 5), empty(2, 8, 5);
  ASSERT_EQ(small.Allocate(), 0);
  ASSERT_EQ(large.Allocate(), 0);
  large.Fill(9);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 3; ++i) small.channelData[c][i] = static_cast<std::uint8_t>(10 * c + i);
  // Only min(3, 5) = 3 samples per channel are copied, and the target's remaining samples keep
  // their fill of 9.
  large.CopyFrom(small);
  const std::uint8_t expected[2][5] = {{0, 1, 2, 9, 9}, {10, 11, 12, 9, 9}};
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(large.channelData[c][i], expected[c][i]);
  empty.CopyFrom(small);  // no data: nothing happens
  EXPECT_EQ(empty.channelData[0], nullptr);
}

TEST(PixelStore, CopyFromBetweenLayoutsAndThreeByteSamplesCopyNothing) {
  InterleavedStore rgb(3, 8, 4);
  PlanarStore planes(3, 8, 4);
  ASSERT_EQ(rgb.Allocate(), 0);
  ASSERT_EQ(planes.Allocate(), 0);
  for (int i = 0; i < 12; ++i) rgb.plane.data[i] = static_cast<std::uint8_t>(i);
  // Interleaved to planar copies each channel's samples: planar channel 1 pixel 2 reads
  // interleaved byte 2 * 3 + 1 = 7, and channel 2 pixel 3 reads byte 11.
  planes.CopyFrom(rgb);
  EXPECT_EQ(planes.channelData[1][2], 7);
  EXPECT_EQ(planes.channelData[2][3], 11);

  PlaneStore three(21, 2), other(21, 2);
  ASSERT_EQ(three.Allocate(), 0);
  ASSERT_EQ(other.Allocate(), 0);
  for (int i = 0; i < 6; ++i) three.data[i] = 1, other.data[i] = 2;
  // With three-byte samples, neither CopyFrom nor Fill changes the data.
  three.CopyFrom(other);
  three.Fill(5);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(three.data[i], 1);
}

// A copy moves whole samples of one size: between stores of different sample sizes it
// would read (or write) past the smaller one's samples, so nothing is copied.
TEST(PixelStore, CopyFromBetweenSampleSizesCopiesNothing) {
  for (const auto& [from, to] : {std::pair<std::int16_t, std::int16_t>{8, 16}, {16, 8}, {8, 32}, {32, 16}, {-9, 32}}) {
    SCOPED_TRACE(::testing::Message() << from << " into " << to);
    PlanarStore source(2, from, 6), target(2, to, 6);
    ASSERT_EQ(source.Allocate(), 0);
    ASSERT_EQ(target.Allocate(), 0);
    // 0x7E marks every target byte, so any byte a copy touched would show up below.
    source.Fill(0x11111111);
    target.Fill(0x7E7E7E7E);
    target.CopyFrom(source);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 6 * target.bytesPerSample; ++i) EXPECT_EQ(target.channelData[c][i], 0x7E) << c << " " << i;
  }
}

TEST(PixelStore, FillWritesTheLowBytesOfTheValue) {
  PlaneStore p(16, 3);
  ASSERT_EQ(p.Allocate(), 0);
  // A 16-bit store keeps only the low two bytes of 0x12345.
  p.Fill(0x12345);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reinterpret_cast<std::uint16_t*>(p.data)[i], 0x2345);
}

TEST(PixelStore, CopiesViewTheSourceAndNeverBecomeASecondOwner) {
  // Run under AddressSanitizer: a second owner would free the block twice.
  PlaneStore owner(8, 8);
  ASSERT_EQ(owner.Allocate(), 0);
  {
    PlaneStore other(8, 4);
    ASSERT_EQ(other.Allocate(), 0);
    // Assignment releases the target's own block before viewing the owner's. After this, owner's
    // data is written only after the views are gone, so a second release would show up under
    // AddressSanitizer.
    other = owner;  // releases its own block, then views the owner's
    EXPECT_EQ(other.data, owner.data);
    EXPECT_EQ(other.ownsData, 0);
    PlaneStore copy(owner);
    EXPECT_EQ(copy.ownsData, 0);
  }
  PlanarStore planar(2, 8, 4);
  ASSERT_EQ(planar.Allocate(), 0);
  { PlanarStore view = planar; EXPECT_EQ(view.channelData[1], planar.channelData[1]); }
  InterleavedStore inter(3, 8, 4);
  ASSERT_EQ(inter.Allocate(), 0);
  { InterleavedStore view; view = inter; EXPECT_EQ(view.ChannelData(2), inter.ChannelData(2)); }
  // These writes touch the last sample of each owner, after its views were destroyed. This shows
  // the owners' buffers are still live.
  owner.data[7] = 1;
  planar.channelData[1][3] = 1;
  inter.plane.data[11] = 1;
}

TEST(PixelStore, RefusesChannelIndexesAndCountsBeyondTwentyFour) {
  PlanarStore s(2, 8, 4);
  // An index of 24 or more is ignored and the count stays 4; likewise a count of 25 leaves 2
  // channels.
  s.SetPixelCount(24, 100);
  s.SetPixelCount(500, 100);
  EXPECT_EQ(s.PixelCount(0), 4);
  s.SetChannelCount(25);
  EXPECT_EQ(s.channelCount, 2);
  EXPECT_EQ(s.ChannelData(24), nullptr);
  EXPECT_EQ(NewPixelStore(25, 8, 2, 2, 1), nullptr);
}

TEST(PixelStoreFactory, PicksTheLayoutAndRefusesCountsThatDoNotFit) {
  // A single channel gives a PlaneStore. Several channels give a PlanarStore when the last
  // argument is 1 and an InterleavedStore when it is 0.
  std::unique_ptr<PixelStore> one(NewPixelStore(1, 8, 4, 4, 1));
  ASSERT_NE(one, nullptr);
  EXPECT_NE(dynamic_cast<PlaneStore*>(one.get()), nullptr);
  std::unique_ptr<PixelStore> planar(NewPixelStore(3, 8, 4, 4, 1));
  EXPECT_NE(dynamic_cast<PlanarStore*>(planar.get()), nullptr);
  std::unique_ptr<PixelStore> inter(NewPixelStoreForRect(3, 16, Rect(0, 0, 2, 5), 0));
  ASSERT_NE(dynamic_cast<InterleavedStore*>(inter.get()), nullptr);
  EXPECT_EQ(inter->PixelCount(0), 10);
  // A rect whose far corner lies before its near one counts as zero pixels.
  std::unique_ptr<PlaneStore> crossed(NewPlaneStoreForRect(8, Rect(5, 5, 0, 0)));
  EXPECT_EQ(crossed->pixelCount, 0);

  // 70000 x 70000 wraps a 32-bit count to a small positive number: refuse it.
  EXPECT_EQ(NewPixelStore(1, 8, 70000, 70000, 0), nullptr);
  EXPECT_EQ(NewPixelStoreForRect(3, 8, Rect(0, 0, 70000, 70000), 1), nullptr);
  EXPECT_EQ(NewPlaneStoreForRect(8, Rect(0, 0, 65536, 65536)), nullptr);
  EXPECT_EQ(NewPixelStore(3, 8, -4, 4, 0), nullptr);
}

TEST(PixelStore, CountsThatCannotBackABufferAreOutOfMemory) {
  PlaneStore negative(8, -1);
  EXPECT_EQ(negative.Allocate(), 1);
  EXPECT_EQ(negative.data, nullptr);

  // Byte counts are checked against the address range, not wrapped: the largest count a
  // store can hold, in 24-channel 32-bit pixels, fits only a 64-bit address space.
  std::size_t bytes = 0;
  // INT32_MAX samples of 96 bytes (24 channels of 4 bytes) is about 2.06e11 bytes, which fits only
  // a 64-bit size_t.
  EXPECT_EQ(SampleBytes(INT32_MAX, 96, &bytes), sizeof(std::size_t) >= 8);
  if (sizeof(std::size_t) >= 8) {
    EXPECT_EQ(bytes, std::size_t{INT32_MAX} * 96);
  }
  // Overflowing and negative counts fail, while zero succeeds with 0 bytes.
  EXPECT_FALSE(SampleBytes(INT64_MAX, 4, &bytes));
  EXPECT_FALSE(SampleBytes(-1, 1, &bytes));
  EXPECT_TRUE(SampleBytes(0, 4, &bytes));
  EXPECT_EQ(bytes, 0u);
}

TEST(PixelStore, FailedPlanarAllocationReleasesEveryChannel) {
  testing::ExpectEveryAllocationFailureHandled([] {
    PlanarStore s(5, 8, 64);
    const int status = s.Allocate();
    // After a failed allocation, every one of the five channel pointers must be null, including
    // those allocated before the failure.
    for (int c = 0; c < 5 && status != 0; ++c) EXPECT_EQ(s.channelData[c], nullptr);
    return status;
  });
  testing::ExpectEveryAllocationFailureHandled([] {
    std::unique_ptr<PixelStore> s(NewPixelStore(3, 8, 8, 8, 1));
    // A factory that fails under the injected failure returns null, which is reported as status 1.
    if (!s) return 1;
    return s->Allocate();
  });
}

}  // namespace
}  // namespace ov
