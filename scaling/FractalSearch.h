// The domain search of one range block, the hot loop of the fractal doubling, in the
// form its vector versions take. The cost of a candidate is a weighted sum of squared
// errors with the halves and quarters rounded pair by pair; with the weights scaled to
// 4, 2 and 1 and the roundings left out it becomes the exact integer
//
//   S = sum w (d - (A' - B'))^2 = sum w d^2 - 2 (sum w d A' - B' sum w d) + sum w (A' - B')^2
//
// (d the range samples minus their mean, A' the domain's decimated samples, B' its
// mean), whose first term belongs to the range block, whose last (the domain's energy)
// to the domain, and whose middle is one dot product of 16 terms a candidate. The
// roundings move 4 x the true cost at most 2 below and 12 above S, so the cheapest
// candidate lies within 14 of the least S: the vector search computes S for all 128
// candidates, with no branch, and names those few; the plain cost decides among them,
// in the search order, exactly as the plain loop decides among all.
//
// The planes it reads are built row by row, just ahead of the range blocks, into rings:
// the 2 x 2 means in pairs (columns c and c + 2, one 32-bit entry), so that one
// multiply-add takes two terms of a candidate; and, for each domain, its energy (plus 4
// times its activity penalty) and its mean, as 32-bit entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scaling/FractalKernels.h"
#include "scaling/FractalZoom.h"

namespace ov {

// The rounded mean of two samples, as the engine's bilinear frame and refinement take it.
constexpr std::int32_t Avg2(std::int32_t a, std::int32_t b) { return (a + b + 1) >> 1; }

namespace fractal_search {

// Rows of the rings: the search of range row y reads the pairs of rows y - 8 to y + 13
// and the domains of rows y - 8 to y + 7. Both counts are powers of two, so a row's
// place is its number masked, negative numbers included.
constexpr std::int32_t kPairRows = 32;
constexpr std::int32_t kDomainRows = 16;
constexpr std::int32_t kRingRows = kPairRows + 2 * kDomainRows;
// How many of those rows one range block reads, from kAbove rows above it.
constexpr int kAbove = 8;
constexpr int kPairSpan = 22;
constexpr int kDomainSpan = 16;
// Entries before column 0 and after column W - 1 of every ring row: candidates run from
// 7 columns left of a range block to 8 right of it, and their pairs 4 further.
constexpr std::int32_t kLeftPad = 8;
constexpr std::int32_t kRightPad = 16;
constexpr std::int32_t RingStride(std::int32_t width) { return kLeftPad + width + kRightPad; }

// The weight of range term (i, j) in S: corners 1, edges 2, the inner four 4.
constexpr std::int32_t Weight(std::int32_t i, std::int32_t j) { return (i == 0 || i == 3 ? 1 : 2) * (j == 0 || j == 3 ? 1 : 2); }

// The slack between 4 x a candidate's cost and its S.
constexpr std::uint32_t kRoundingSlack = 14;

// Eight lanes of candidates: two groups of four consecutive columns (dy[h], dx[h] the
// offset of group h's first lane), from one row (joined: the second group continues the
// first) or from two rows. index: the candidate's place in SearchOffsets, -1 for a lane
// that holds none.
struct Chunk {
  std::int32_t dy[2];
  std::int32_t dx[2];
  std::int8_t index[8];
  bool joined;
};
constexpr int kChunkCount = 19;

constexpr std::int8_t OffsetIndex(std::int32_t dy, std::int32_t dx) {
  for (int k = 0; k < kSearchOffsetCount; ++k)
    if (SearchOffsets[k].dy == dy && SearchOffsets[k].dx == dx) return static_cast<std::int8_t>(k);
  return -1;
}

// Each row of equal dy (its dx form one run) cut into groups of four; two groups of a
// row make a joined chunk, and the groups left over pair up across rows.
constexpr std::array<Chunk, kChunkCount> MakeChunks() {
  std::array<Chunk, kChunkCount> chunks{};
  struct Group {
    std::int32_t dy, dx;
  };
  Group spare[kChunkCount]{};
  int n = 0, spares = 0;
  for (std::int32_t dy = -8; dy <= 8; ++dy) {
    std::int32_t first = 99, last = -99;
    for (const SearchOffset& o : SearchOffsets) {
      if (o.dy != dy) continue;
      first = o.dx < first ? o.dx : first;
      last = o.dx > last ? o.dx : last;
    }
    if (first > last) continue;
    std::int32_t dx = first;
    for (; last - dx >= 4; dx += 8) {
      Chunk& c = chunks[n++];
      c = Chunk{{dy, dy}, {dx, dx + 4}, {}, true};
    }
    if (dx <= last) spare[spares++] = Group{dy, dx};
  }
  for (int s = 0; s < spares; s += 2) {
    const Group second = s + 1 < spares ? spare[s + 1] : spare[s];
    chunks[n++] = Chunk{{spare[s].dy, second.dy}, {spare[s].dx, second.dx}, {}, false};
  }
  for (Chunk& c : chunks) {
    for (int lane = 0; lane < 8; ++lane) {
      const int h = lane / 4;
      const bool repeated = !c.joined && h == 1 && c.dy[0] == c.dy[1] && c.dx[0] == c.dx[1];
      c.index[lane] = repeated ? static_cast<std::int8_t>(-1) : OffsetIndex(c.dy[h], c.dx[h] + lane % 4);
    }
  }
  return chunks;
}
inline constexpr std::array<Chunk, kChunkCount> Chunks = MakeChunks();

// Each chunk's lanes as rows of a table, for vector loads: their offsets, and all ones
// where a lane holds no candidate.
struct LaneTables {
  alignas(32) std::int32_t dy[kChunkCount][8];
  alignas(32) std::int32_t dx[kChunkCount][8];
  alignas(32) std::int32_t empty[kChunkCount][8];
};
constexpr LaneTables MakeLaneTables() {
  LaneTables t{};
  for (int c = 0; c < kChunkCount; ++c) {
    for (int lane = 0; lane < 8; ++lane) {
      t.dy[c][lane] = Chunks[c].dy[lane / 4];
      t.dx[c][lane] = Chunks[c].dx[lane / 4] + lane % 4;
      t.empty[c][lane] = Chunks[c].index[lane] < 0 ? -1 : 0;
    }
  }
  return t;
}
inline constexpr LaneTables kLanes = MakeLaneTables();

}  // namespace fractal_search

// Where a range block's search finds its rows, and what the block brings.
struct RangeSearch {
  // At column 0 of every row read from range row y: pair rows y - kAbove to y - kAbove +
  // kPairSpan - 1 and domain rows (energies) y - kAbove to y - kAbove + kDomainSpan - 1,
  // wherever the rings keep them; a domain's mean lies meanOffset entries from its energy.
  const std::int32_t* pairRows[fractal_search::kPairSpan];
  const std::int32_t* energyRows[fractal_search::kDomainSpan];
  std::ptrdiff_t meanOffset;
  std::int32_t width, height;     // of the source
  std::int32_t y, x;              // the range block
  // The range samples minus their mean, times the weights, in 16-bit pairs: entry
  // 2i + h holds row i's columns 2h (low half) and 2h + 1.
  std::int32_t weighted[8];
  std::int32_t weightedSum;       // sum w d
  std::int32_t rangeEnergy;       // sum w d^2
};

// Marks in survivors (bit k of the 128 for SearchOffsets[k]) every candidate that
// keeps the domain inside the source and may cost least; none when no candidate does.
// Only for sample ranges below 4096 (S then fits 32 bits unsigned, the weighted
// differences 16 bits signed).
using RangeSearchKernel = void (*)(const RangeSearch& in, std::uint64_t survivors[2]);

// The kernels of each vector level, null where this build has none.
RangeSearchKernel RangeSearchKernelSse2();
RangeSearchKernel RangeSearchKernelAvx2();

// The kernel of a level, or null for the plain level or one not built here.
inline RangeSearchKernel RangeSearchKernelAt(FractalKernelLevel level) {
  switch (level) {
    case FractalKernelLevel::kAvx2: return RangeSearchKernelAvx2();
    case FractalKernelLevel::kSse2: return RangeSearchKernelSse2();
    default: return nullptr;
  }
}

// The rings in memory of kRingRows x RingStride(width) entries, built from the planes
// of one matching pass (as MatchInput gives them; activity null for a pass without
// penalties) as the range rows move down, and the search they serve. Where this build
// has no SSE2 nothing is built, and no vector kernel exists to read it.
template <class T>
class SearchRings {
 public:
  SearchRings(std::int32_t* memory, const T* means, const T* blockMeans, const std::uint16_t* activity,
              std::int32_t width, std::int32_t height, std::ptrdiff_t planeStride);
  // Builds the rows that the range blocks of row y read and points search at them; y
  // only grows from one call to the next.
  void MoveTo(std::int32_t y);

  RangeSearch search{};

 private:
  const T* means_;
  const T* blockMeans_;
  const std::uint16_t* activity_;
  std::ptrdiff_t planeStride_, stride_;
  std::int32_t* pairs_;
  std::int32_t* energy_;
  std::int32_t pairRowsBuilt_ = 0, domainRowsBuilt_ = 0;
};

// The 8 x 8 block means of 8-bit 2 x 2 means (rows of width entries) with SSE2, as
// the plain pass computes them; false, writing nothing, where this build has no SSE2.
// The rounded 2 x 2 means of two 8-bit rows, count of them (each row holds count + 1
// samples), with SSE2; false, writing nothing, where this build has no SSE2.
bool PairMeans8Sse2(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* means, std::int32_t count);
// Every value v through the contrast 0.875, floor((7v + 4) / 8), with SSE2; false,
// writing nothing, where this build has no SSE2.
bool Contrast8Sse2(std::uint8_t* values, std::size_t count);
bool BlockMeans8Sse2(const std::uint8_t* means, std::uint8_t* blockMeans, std::int32_t width, std::int32_t height);
// The activity penalties of 8-bit sources (rows rowStride bytes apart) with SSE2, as
// the plain pass computes them from the same planes; false, writing nothing, where this
// build has no SSE2.
bool ActivityMap8Sse2(const std::uint8_t* source, std::ptrdiff_t rowStride, const std::uint8_t* means,
                      const std::uint8_t* blockMeans, std::int32_t width, std::int32_t height, std::uint16_t* penalty);

}  // namespace ov
