/*
 * Tests the interlaced byte-plane codec. The visiting order comes from ForEachAdam7Sample, and
 * both the round trip and the per-plane pass byte counts are checked. The file also decodes zlib
 * streams cut after any number of samples, checks the status codes for empty, junk and oversized
 * streams, and makes every allocation fail in turn. BytePlanes builds an 8-bit planar store with a
 * region over it. CodeFirstSamples makes the cut streams, and ExpectedAfterCut works out each cut
 * image separately from the decoder, so the decoder's gap filling is checked against an
 * independent model.
 */
#include "codec/format/Adam7PlaneCodec.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "codec/format/DeflateCodec.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "pixels/PlanarStore.h"
#include "tests/codec/format/CoefficientPlanes.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/RegionAccess.h"

namespace ov {
namespace {

using testing::GetSample;
using testing::PlaneStreams;
using testing::SetSample;

// Owns one 8-bit plane per channel of w × h samples and a region over them with a row stride of w
// bytes; bottomUp is passed to the region as its last argument, 1 or 0.
struct BytePlanes {
  BytePlanes(int w, int h, std::uint16_t channels = 1, bool bottomUp = false)
      : width(w), height(h), store(channels, 8, w * h) {
    store.Allocate();
    region.Set(Rect(0, 0, h, w), &store, w, h, channels, IdentityChannelList, bottomUp ? 1 : 0);
  }
  int width, height;
  PlanarStore store;
  PixelRegion region;
};

// Records the (x, y) of each sample in the order ForEachAdam7Sample visits them; the callback
// returns true so the walk goes on to the end.
std::vector<std::pair<int, int>> Order(int w, int h) {
  std::vector<std::pair<int, int>> order;
  ForEachAdam7Sample(w, h, [&](std::uint32_t, std::uint32_t x, std::uint32_t y) {
    order.emplace_back(x, y);
    return true;
  });
  return order;
}

TEST(Adam7PlaneCodec, InterlaceOrder) {
  EXPECT_EQ(Order(1, 1), (std::vector<std::pair<int, int>>{{0, 0}}));
  // The 5 × 3 order below lists 15 positions, one for each sample of the plane, so no sample is
  // skipped or visited twice.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {4, 0}, {2, 0}, {0, 2}, {2, 2}, {4, 2}, {1, 0}, {3, 0},
                                                     {1, 2}, {3, 2}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
  EXPECT_EQ(Order(5, 3), expected);
}

// Both orientations are encoded, while the output region is always top-down; GetSample reads
// through each region, so equal samples mean the codec honours the input's orientation. With no
// pass limit each plane is coded as one pass, whose byte count must equal the plane's whole
// stream.
TEST(Adam7PlaneCodec, RoundTripWithPassBytesOfTheZlibStream) {
  for (bool bottomUp : {false, true}) {
    BytePlanes in(40, 24, 2, bottomUp), out(40, 24, 2);
    for (int c = 0; c < 2; ++c)
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) SetSample(in.region, c, x, y, (x * 7 + y * 13 + c * 50) & 0xFF);
    Adam7PlaneCodec codec;
    PlaneStreams streams(2);
    ASSERT_EQ(codec.Encode(in.region, streams.get()), 0);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(codec.passCount[c], 1u);
      EXPECT_EQ(codec.passBytes[c][0], static_cast<std::uint32_t>(streams.owned[c]->size));
    }
    ASSERT_EQ(codec.Decode(streams.get(), out.region), 0);
    for (int c = 0; c < 2; ++c)
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(GetSample(out.region, c, x, y), GetSample(in.region, c, x, y));
  }
}

// A zlib stream holding the first n samples of the plane in interlace order.
void CodeFirstSamples(const BytePlanes& plane, std::size_t n, GrowableMemoryStream* sink) {
  // Lists every sample in interlace order, keeps the first n and deflates them, which gives a
  // complete zlib stream that simply holds fewer samples than the plane.
  std::vector<std::uint8_t> bytes;
  for (auto [x, y] : Order(plane.width, plane.height)) bytes.push_back(GetSample(plane.region, 0, x, y));
  bytes.resize(n);
  MemoryStream source(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  // Emptied first so the same sink can be reused for each cut length.
  sink->Empty();
  ASSERT_EQ(DeflateStream(source, *sink), 0);
}

// Where a cut plane takes each sample from: the grid of the passes that arrived before the
// cut point, the grid of the earlier passes after it.
std::vector<int> ExpectedAfterCut(const BytePlanes& plane, std::size_t n) {
  // -1 marks a sample that has not arrived; value() below turns those into 0, the fill the decoder
  // uses where nothing is known.
  std::vector<int> received(plane.width * plane.height, -1);
  int lastPass = 0;
  std::pair<int, int> last;
  std::size_t k = 0;
  // Stops after n samples and notes the pass and position of the last one received.
  ForEachAdam7Sample(plane.width, plane.height, [&](std::uint32_t p, std::uint32_t x, std::uint32_t y) {
    if (k >= n) return false;
    received[y * plane.width + x] = GetSample(plane.region, 0, x, y);
    lastPass = static_cast<int>(p);
    last = {static_cast<int>(x), static_cast<int>(y)};
    return ++k < n;
  });
  auto value = [&](int x, int y) { return received[y * plane.width + x] < 0 ? 0 : received[y * plane.width + x]; };
  // fw × fh are the steps the pass table gives for the pass after the last one received, and cw ×
  // ch are the steps for the last one itself.
  const int fw = kAdam7Passes[lastPass + 1].xStep, fh = kAdam7Passes[lastPass + 1].yStep;
  const int cw = kAdam7Passes[lastPass].xStep, ch = kAdam7Passes[lastPass].yStep;
  // Steps one fine cell past the last sample, wrapping to the next fine row at the right edge,
  // then snaps down onto the coarse grid; (sx, sy) is the cut point.
  int sx = last.first + fw, sy = last.second;
  if (sx >= plane.width) sx = 0, sy += fh;
  if (sx % cw) sx -= fw;
  if (sy % ch) sy -= fh;
  std::vector<int> expected;
  for (int py = 0; py < plane.height; ++py)
    for (int px = 0; px < plane.width; ++px) {
      // Each pixel reads the corner of its cw × ch block when that corner is at or after the cut
      // point in row order, otherwise the corner of its fw × fh block.
      const int cx = px - px % cw, cy = py - py % ch;
      const bool coarse = cy > sy || (cy == sy && cx >= sx);
      expected.push_back(coarse ? value(cx, cy) : value(px - px % fw, py - py % fh));
    }
  return expected;
}

TEST(Adam7PlaneCodec, CutPlanesFillTheirGapsByBlocks) {
  BytePlanes plane(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) SetSample(plane.region, 0, x, y, 1 + x + 16 * y % 200);
  Adam7PlaneCodec codec;
  PlaneStreams streams(1);
  // Pass 0 alone: four constant 8 x 8 blocks; the first sample alone: one block, zeros.
  for (std::size_t n : {std::size_t{4}, std::size_t{1}}) {
    CodeFirstSamples(plane, n, streams.owned[0].get());
    BytePlanes out(16, 16);
    ASSERT_EQ(codec.Decode(streams.get(), out.region), 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // With n == 4 every pixel is known from its 8 × 8 block corner; with n == 1 only the
        // top-left block is known, and the rest must be 0.
        const bool known = n == 4 || (x < 8 && y < 8);
        const int expected = known ? GetSample(plane.region, 0, x - x % 8, y - y % 8) : 0;
        ASSERT_EQ(GetSample(out.region, 0, x, y), expected) << n << " at " << x << "," << y;
      }
  }
  // Every cut point of a plane whose sides are not multiples of 8.
  BytePlanes odd(21, 13);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 21; ++x) SetSample(odd.region, 0, x, y, (x * 11 + y * 29) % 251 + 1);
  // n runs from 1 to 273, so every possible cut is tried, the complete stream included.
  for (std::size_t n = 1; n <= 21 * 13; ++n) {
    CodeFirstSamples(odd, n, streams.owned[0].get());
    BytePlanes out(21, 13);
    ASSERT_EQ(codec.Decode(streams.get(), out.region), 0);
    const std::vector<int> expected = ExpectedAfterCut(odd, n);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 21; ++x)
        ASSERT_EQ(GetSample(out.region, 0, x, y), expected[y * 21 + x]) << n << " at " << x << "," << y;
  }
}

TEST(Adam7PlaneCodec, EmptyAndCorruptStreams) {
  BytePlanes out(16, 8, 2);
  // A nonzero sample in each channel shows that decoding an empty stream overwrites it with 0
  // rather than leaving it.
  for (int c = 0; c < 2; ++c) SetSample(out.region, c, 3, 3, 77);
  PlaneStreams streams(2);
  Adam7PlaneCodec codec;
  // An empty first stream leaves every channel 0 and is no error.
  EXPECT_EQ(codec.Decode(streams.get(), out.region), 0);
  EXPECT_EQ(GetSample(out.region, 0, 3, 3), 0);
  EXPECT_EQ(GetSample(out.region, 1, 3, 3), 0);
  // Bytes that are no zlib stream are corrupt data.
  const std::uint8_t junk[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  std::uint32_t length = sizeof junk;
  streams.owned[0]->Write(junk, &length);
  // A stream that does not inflate as zlib gives status 4.
  EXPECT_EQ(codec.Decode(streams.get(), out.region), 4);
  // A stream that inflates to more than the plane holds does not fit it.
  BytePlanes big(16, 16), small(8, 8);
  PlaneStreams bigStreams(1);
  ASSERT_EQ(codec.Encode(big.region, bigStreams.get()), 0);
  // A 16 × 16 plane's stream decoded into an 8 × 8 region gives status 2.
  EXPECT_EQ(codec.Decode(bigStreams.get(), small.region), 2);
}

TEST(Adam7PlaneCodec, EveryAllocationFailureIsReported) {
  BytePlanes in(24, 16), out(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) SetSample(in.region, 0, x, y, x ^ y);
  PlaneStreams streams(1);
  ::ov::testing::ExpectEveryAllocationFailureHandled([&] {
    Adam7PlaneCodec codec;
    std::int32_t status = codec.Encode(in.region, streams.get());
    if (status == 0) status = codec.Decode(streams.get(), out.region);
    streams.owned[0]->Free();
    return static_cast<int>(status);
  });
}

}  // namespace
}  // namespace ov
