/*
 * Copies fixed-size sample units between two strided walks, picking one memcpy for the whole
 * block, one per line, a plain nested loop, or a loop split into 32x32 tiles, depending on the
 * strides. MoveUnits sends the common unit sizes to fixed-size instances of that logic, and other
 * sizes to a loop with a run-time length. GroupsOfCopy decides whether n channels can move as
 * whole interleaved pixels instead of one sample per channel.
 */
#include "pixels/SampleMoves.h"

#include <cstring>

namespace ov {
namespace {

// Square tiles keep both sides of a transposing copy within the cache.
constexpr std::int32_t kTile = 32;

// Moves the units at positions i0 .. i1 - 1 of lines o0 .. o1 - 1 of both walks.
template <class Move>
void MoveBlock(const LineWalk& s, const LineWalk& d, std::int32_t i0, std::int32_t i1, std::int32_t o0,
               std::int32_t o1, Move move) {
  // Line o0 and unit i0 of each walk; the steps may be negative for reversed walks, so these
  // offsets can point backwards from first.
  const std::uint8_t* sp = s.first + o0 * s.line + i0 * s.inner;
  std::uint8_t* dp = d.first + o0 * d.line + i0 * d.inner;
  for (std::int32_t o = o0; o < o1; ++o, sp += s.line, dp += d.line) {
    const std::uint8_t* a = sp;
    std::uint8_t* b = dp;
    for (std::int32_t i = i0; i < i1; ++i, a += s.inner, b += d.inner) move(b, a);
  }
}

template <std::size_t N>
void MoveFixed(const LineWalk& s, const LineWalk& d, std::int32_t inner, std::int32_t outer) {
  // Zero or negative counts move nothing; without this, the whole-block size below would be
  // computed from a negative count.
  if (inner <= 0 || outer <= 0) return;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(N);
  if (s.inner == n && d.inner == n) {
    const std::size_t lineBytes = static_cast<std::size_t>(inner) * N;
    // Lines abut on both sides, so all lines form one run; e.g. 100 two-byte units with a 200-byte
    // line copy 200 * outer bytes at once.
    if (s.line == static_cast<std::ptrdiff_t>(lineBytes) && d.line == s.line) {
      std::memcpy(d.first, s.first, lineBytes * static_cast<std::size_t>(outer));
      return;
    }
    const std::uint8_t* sp = s.first;
    std::uint8_t* dp = d.first;
    for (std::int32_t o = 0; o < outer; ++o, sp += s.line, dp += d.line) std::memcpy(dp, sp, lineBytes);
    return;
  }
  const auto move = [](std::uint8_t* b, const std::uint8_t* a) { std::memcpy(b, a, N); };
  // Transposing when either inner step is not plus or minus one unit, so one side's line crosses
  // the other side's lines; only then does tiling keep both sides local.
  const bool transposing = (s.inner != n && s.inner != -n) || (d.inner != n && d.inner != -n);
  // Non-transposing copies, and blocks no wider than one tile, gain nothing from tiling and take
  // one pass.
  if (!transposing || inner <= kTile || outer <= kTile) return MoveBlock(s, d, 0, inner, 0, outer, move);
  for (std::int32_t o0 = 0; o0 < outer; o0 += kTile) {
    // The last tile along each axis is clipped to the remaining count.
    const std::int32_t o1 = o0 + kTile < outer ? o0 + kTile : outer;
    for (std::int32_t i0 = 0; i0 < inner; i0 += kTile)
      MoveBlock(s, d, i0, i0 + kTile < inner ? i0 + kTile : inner, o0, o1, move);
  }
}

void MoveAnySize(std::size_t unitBytes, const LineWalk& s, const LineWalk& d, std::int32_t inner,
                 std::int32_t outer) {
  MoveBlock(s, d, 0, inner, 0, outer,
            [unitBytes](std::uint8_t* b, const std::uint8_t* a) { std::memcpy(b, a, unitBytes); });
}

// Whether the first n channels of the region are the consecutive samples of one
// interleaved pixel.
bool ChannelsFormWholePixels(const PixelRegion& r, std::uint16_t n) {
  // One channel, or a region with no store, cannot be grouped.
  if (n < 2 || !r.store) return false;
  const std::size_t size = r.store->bytesPerSample;
  // The pixel step must be exactly n samples, with no padding or further channels between pixels.
  if (r.pixelStep != n * size) return false;
  const std::uint8_t* first = r.ChannelOrigin(0);
  if (!first) return false;
  for (std::uint16_t i = 1; i < n; ++i)
    if (r.ChannelOrigin(i) != first + i * size) return false;
  return true;
}

}  // namespace

void MoveUnits(std::size_t unitBytes, const LineWalk& s, const LineWalk& d, std::int32_t inner,
               std::int32_t outer) {
  switch (unitBytes) {
    case 1: return MoveFixed<1>(s, d, inner, outer);
    case 2: return MoveFixed<2>(s, d, inner, outer);
    case 3: return MoveFixed<3>(s, d, inner, outer);
    case 4: return MoveFixed<4>(s, d, inner, outer);
    case 6: return MoveFixed<6>(s, d, inner, outer);
    case 8: return MoveFixed<8>(s, d, inner, outer);
    case 12: return MoveFixed<12>(s, d, inner, outer);
    case 16: return MoveFixed<16>(s, d, inner, outer);
    default: return MoveAnySize(unitBytes, s, d, inner, outer);
  }
}

CopyGroups GroupsOfCopy(const PixelRegion& source, const PixelRegion& target, std::uint16_t n,
                        std::size_t sampleSize) {
  // E.g. three 1-byte channels packed as RGB on both sides give one group of 3-byte units, which
  // MoveUnits sends to its 3-byte case.
  if (ChannelsFormWholePixels(source, n) && ChannelsFormWholePixels(target, n)) return CopyGroups{1, n * sampleSize};
  return CopyGroups{n, sampleSize};
}

}  // namespace ov
