// Constant data every search and the stream's decoder share: the square isometries, the
// ring of local candidate displacements with its reach and border classes, the isometry
// reorder tables, the refinement displacements and the domain base position of a block.
// The tables are filled once, at library start (or first use), and only read afterwards.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct Displacement {
  std::int8_t dx, dy;  // x to the right, y downwards
};

// The 61 local candidates; the index is the candidate code the stream sends.
inline constexpr std::uint32_t kRingSize = 61;
extern const Displacement kCandidateRing[kRingSize];

// The 32 refinement displacements (all up or left); the index is the candidate code.
inline constexpr std::uint32_t kRefinementCount = 32;
extern const Displacement kRefinementDisplacements[kRefinementCount];

// The largest displacement to each side among candidates 0..n, as positive numbers.
struct CandidateReach {
  std::uint8_t left, up, right, down;
};

// Border class cy x 25 + cx (cx, cy in 0..24): the ring candidates, in ring order, whose
// dx lies in [max(-6, 6 - cx), min(6, 18 - cx)] and dy in [max(-6, 6 - cy), min(6, 18 - cy)].
inline constexpr std::uint32_t kBorderClassSide = 25;
inline constexpr std::uint32_t kBorderClassCount = kBorderClassSide * kBorderClassSide;
inline constexpr std::uint32_t kInteriorClass = 12;  // per direction: the whole ring fits
struct BorderClass {
  std::uint8_t count;
  std::uint8_t codes[kRingSize];
};

// Square isometries: range pixel (x, y) of a block of side n is predicted from domain pixel
// (*sx, *sy): 0 identity, 1 mirror left-right, 2 flip top-bottom, 3 half turn, 4 transpose,
// 5 and 6 the quarter turns, 7 anti-transpose.
inline constexpr std::uint32_t kIsometries = 8;
inline void IsometrySource(std::uint32_t isometry, std::int32_t n, std::int32_t x, std::int32_t y, std::int32_t* sx,
                           std::int32_t* sy) {
  const std::int32_t m = n - 1;
  switch (isometry & 7) {
    case 0:
      *sx = x, *sy = y;
      break;
    case 1:
      *sx = m - x, *sy = y;
      break;
    case 2:
      *sx = x, *sy = m - y;
      break;
    case 3:
      *sx = m - x, *sy = m - y;
      break;
    case 4:
      *sx = y, *sy = x;
      break;
    case 5:
      *sx = m - y, *sy = x;
      break;
    case 6:
      *sx = y, *sy = m - x;
      break;
    default:
      *sx = m - y, *sy = m - x;
      break;
  }
}

struct SearchConstantTables {
  CandidateReach reach[kRingSize];  // row n covers candidates 0..n
  BorderClass classes[kBorderClassCount];
  // Reorder lists for block sides 2, 4, 8, 16, 32 (index log2 side - 1): entry u of
  // isometry i is the raster index, in the range block, of the range pixel that isometry
  // i pairs with domain pixel u.
  std::uint16_t reorder2[kIsometries][4];
  std::uint16_t reorder4[kIsometries][16];
  std::uint16_t reorder8[kIsometries][64];
  std::uint16_t reorder16[kIsometries][256];
  std::uint16_t reorder32[kIsometries][1024];
};

// The tables, filled on first use; AttachLibrary fills them at library start.
const SearchConstantTables& SearchConstants();

// The reach row of a candidate limit (clamped to 0..60).
const CandidateReach& ReachOf(std::uint32_t candidateLimit);
// The reorder list of isometry i for a block side of 2, 4, 8, 16 or 32; null otherwise.
const std::uint16_t* ReorderList(std::uint32_t side, std::uint32_t isometry);

// The domain base coordinate of a range block coordinate c: ceil((c - side / 2) / (step x
// divisor)) x step, in domain-plane pixels; a block at (x, y) searches around (T(x), T(y)).
std::int32_t DomainBase(std::int32_t c, std::int32_t side, std::int32_t step, std::int32_t divisor);

}  // namespace ov::fxenc
