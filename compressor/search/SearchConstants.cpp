/*
 * Builds the shared search tables once and hands out read-only views of them. Fill computes three
 * tables: for each prefix of the candidate ring, the running reach; for each of the 25 x 25 border
 * positions, the ring codes that fit; and for each block side and isometry, the inverse pixel
 * order of IsometrySource. SearchConstants fills them on its first call. ReachOf and ReorderList
 * clamp or mask their arguments before indexing, and DomainBase computes a block's domain base
 * coordinate without the tables.
 */
#include "compressor/search/SearchConstants.h"

namespace ov::fxenc {

const Displacement kCandidateRing[kRingSize] = {
    {0, 0},   {0, -1},  {-1, 0}, {0, 1},  {1, 0},  {0, -2},  {-2, 0},  {0, 2},   {2, 0},  {-1, -1}, {-1, 1},
    {1, 1},   {1, -1},  {0, -3}, {-3, 0}, {0, 3},  {3, 0},   {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2},  {1, 2},
    {2, 1},   {2, -1},  {1, -2}, {0, -4}, {-4, 0}, {0, 4},   {4, 0},   {-2, -2}, {-2, 2}, {2, 2},   {2, -2},
    {-1, -3}, {-3, -1}, {-3, 1}, {-1, 3}, {1, 3},  {3, 1},   {3, -1},  {1, -3},  {0, -5}, {-5, 0},  {0, 5},
    {5, 0},   {0, -6},  {-6, 0}, {0, 6},  {6, 0},  {-3, -3}, {-3, 3},  {3, 3},   {3, -3}, {-2, -3}, {-3, -2},
    {-3, 2},  {-2, 3},  {2, 3},  {3, 2},  {3, -2}, {2, -3},
};

const Displacement kRefinementDisplacements[kRefinementCount] = {
    {0, -3},  {-3, 0},  {-3, -3}, {-4, -4}, {0, -4},  {-4, 0},  {0, -5},  {-5, 0},  {0, -6},  {-6, 0},  {0, -7},
    {-7, 0},  {0, -8},  {-8, 0},  {0, -9},  {-9, 0},  {-1, -8}, {-2, -7}, {-3, -6}, {-4, -5}, {-5, -4}, {-6, -3},
    {-7, -2}, {-8, -1}, {0, -10}, {-10, 0}, {-1, -5}, {-5, -1}, {-2, -5}, {-5, -2}, {-3, -5}, {-5, -3},
};

namespace {

std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

// Inverts IsometrySource: each range pixel (x, y) writes its own raster index at the index of its
// domain pixel, so entry u names the range pixel paired with domain pixel u. For side 2, isometry
// 1 sends range (0, 0) to domain (1, 0), so lists[1][1] = 0.
template <std::uint32_t kSide>
void FillReorder(std::uint16_t (&lists)[kIsometries][kSide * kSide]) {
  for (std::uint32_t i = 0; i < kIsometries; ++i) {
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(kSide); ++y) {
      for (std::int32_t x = 0; x < static_cast<std::int32_t>(kSide); ++x) {
        std::int32_t sx = 0, sy = 0;
        IsometrySource(i, kSide, x, y, &sx, &sy);
        lists[i][sy * kSide + sx] = static_cast<std::uint16_t>(y * kSide + x);
      }
    }
  }
}

void Fill(SearchConstantTables& t) {
  // The reach is a running maximum, so row n covers candidates 0..n. After {0, -1} and {-1, 0},
  // row 2 holds up 1, left 1, right 0 and down 0.
  CandidateReach reach{0, 0, 0, 0};
  for (std::uint32_t n = 0; n < kRingSize; ++n) {
    const Displacement d = kCandidateRing[n];
    reach.left = static_cast<std::uint8_t>(Max(reach.left, -d.dx));
    reach.right = static_cast<std::uint8_t>(Max(reach.right, d.dx));
    reach.up = static_cast<std::uint8_t>(Max(reach.up, -d.dy));
    reach.down = static_cast<std::uint8_t>(Max(reach.down, d.dy));
    t.reach[n] = reach;
  }
  for (std::int32_t cy = 0; cy < static_cast<std::int32_t>(kBorderClassSide); ++cy) {
    for (std::int32_t cx = 0; cx < static_cast<std::int32_t>(kBorderClassSide); ++cx) {
      BorderClass& c = t.classes[cy * kBorderClassSide + cx];
      c.count = 0;
      for (std::uint32_t k = 0; k < kRingSize; ++k) {
        const Displacement d = kCandidateRing[k];
        // Example: cx = 0 admits only dx = 6, while cx = 12 admits -6..6, which is every dx in the
        // ring. At class (0, 0) no candidate has dx = dy = 6, so count stays 0.
        if (d.dx >= Max(-6, 6 - cx) && d.dx <= Min(6, 18 - cx) && d.dy >= Max(-6, 6 - cy) && d.dy <= Min(6, 18 - cy))
          c.codes[c.count++] = static_cast<std::uint8_t>(k);
      }
      for (std::uint32_t k = c.count; k < kRingSize; ++k) c.codes[k] = 0;
    }
  }
  FillReorder<2>(t.reorder2);
  FillReorder<4>(t.reorder4);
  FillReorder<8>(t.reorder8);
  FillReorder<16>(t.reorder16);
  FillReorder<32>(t.reorder32);
}

}  // namespace

const SearchConstantTables& SearchConstants() {
  // A function-local static is initialised once, so concurrent first callers share one fill.
  static const SearchConstantTables* const tables = [] {
    static SearchConstantTables storage;
    Fill(storage);
    return &storage;
  }();
  return *tables;
}

const CandidateReach& ReachOf(std::uint32_t candidateLimit) {
  // Limits of 61 or more read row 60, the reach of the whole ring.
  return SearchConstants().reach[candidateLimit < kRingSize ? candidateLimit : kRingSize - 1];
}

const std::uint16_t* ReorderList(std::uint32_t side, std::uint32_t isometry) {
  const SearchConstantTables& t = SearchConstants();
  isometry &= 7;
  switch (side) {
    case 2:
      return t.reorder2[isometry];
    case 4:
      return t.reorder4[isometry];
    case 8:
      return t.reorder8[isometry];
    case 16:
      return t.reorder16[isometry];
    case 32:
      return t.reorder32[isometry];
    default:
      return nullptr;
  }
}

// Example: c = 16, side 8, step 2 and divisor 2 give numerator 12, quotient ceil(12 / 4) = 3 and
// base 6. With c = 1 the numerator is -3, and -(3 / 4) = 0 is the ceiling of -0.75.
std::int32_t DomainBase(std::int32_t c, std::int32_t side, std::int32_t step, std::int32_t divisor) {
  const std::int32_t numerator = c - side / 2, denominator = step * divisor;
  // Ceiling of a quotient whose numerator may be negative.
  const std::int32_t quotient =
      numerator >= 0 ? (numerator + denominator - 1) / denominator : -((-numerator) / denominator);
  return quotient * step;
}

}  // namespace ov::fxenc
