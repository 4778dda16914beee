// The domain search of one range block, the hot loop of the fractal doubling, in the
// form its vector versions take: the 128 candidates are laid out as rows of equal dy
// and consecutive dx, so every plane read of a row of candidates is one contiguous load,
// and each candidate's cost is summed in full (in the lanes that are not given up; see
// below) before the first candidate of least cost in the search order is chosen, exactly
// as the plain loop chooses it.
//
// A row of candidates is given up once every one of its costs so far exceeds the least
// full cost already found: costs only grow, so none of them could win or tie. The error
// terms are summed in an order that gives this test the most to go on early (the four
// inner terms first, the corners last); integer sums do not depend on the order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scaling/FractalKernels.h"
#include "scaling/FractalZoom.h"

namespace ov {

template <class T>
struct RangeSearch {
  const T* means;                  // contrast-scaled 2 x 2 means
  const T* blockMeans;             // contrast-scaled 8 x 8 block means
  const std::uint16_t* activity;   // domain penalties, or null
  std::ptrdiff_t stride;           // entries per plane row
  std::int32_t width, height;      // of the source
  std::int32_t y, x;               // the range block
  std::int16_t d[4][4];            // the range block's samples minus their mean
};

// The index in SearchOffsets of the first candidate of least cost, or -1 when no
// candidate keeps the domain inside the source. Only for sample ranges below 4096
// (costs in 32 bits, differences in 16) and range blocks with x >= 8 or y > 8: the
// kernels read a row of candidates from before its first candidate's column, which
// for the top rows near the left edge would be before the planes.
template <class T>
using RangeSearchKernel = int (*)(const RangeSearch<T>& in);

// The kernels of each vector level, null where this build has none.
template <class T>
RangeSearchKernel<T> RangeSearchKernelSse2();
template <class T>
RangeSearchKernel<T> RangeSearchKernelAvx2();

// The kernel of a level, or null for the plain level or one not built here.
template <class T>
RangeSearchKernel<T> RangeSearchKernelAt(FractalKernelLevel level) {
  switch (level) {
    case FractalKernelLevel::kAvx2: return RangeSearchKernelAvx2<T>();
    case FractalKernelLevel::kSse2: return RangeSearchKernelSse2<T>();
    default: return nullptr;
  }
}

// The 8 x 8 block means of 8-bit 2 x 2 means (rows of width entries) with SSE2, as
// the plain pass computes them; false, writing nothing, where this build has no SSE2.
bool BlockMeans8Sse2(const std::uint8_t* means, std::uint8_t* blockMeans, std::int32_t width, std::int32_t height);

namespace fractal_search {

// One row of candidates: dy, the first dx, how many consecutive dx follow, their
// indexes in SearchOffsets (-1 for the range block's own position, which is no
// candidate) and a bit for each that is a candidate.
struct CandidateRow {
  std::int32_t dy;
  std::int32_t dxFirst;
  std::int32_t count;
  std::int8_t index[16];
  std::uint32_t candidates;
};

constexpr std::int8_t OffsetIndex(std::int32_t dy, std::int32_t dx) {
  for (int k = 0; k < kSearchOffsetCount; ++k)
    if (SearchOffsets[k].dy == dy && SearchOffsets[k].dx == dx) return static_cast<std::int8_t>(k);
  return -1;
}

// The rows in the order they are searched: nearest first, so that a good cost is known
// early and later rows can be given up sooner.
constexpr std::array<CandidateRow, 16> MakeCandidateRows() {
  std::array<CandidateRow, 16> rows{};
  const std::int32_t order[16] = {0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6, -7, 7, -8};
  for (int n = 0; n < 16; ++n) {
    CandidateRow& row = rows[n];
    row.dy = order[n];
    // All dx of the row that occur in the table form one run.
    std::int32_t first = 99, last = -99;
    for (const SearchOffset& o : SearchOffsets) {
      if (o.dy != row.dy) continue;
      first = o.dx < first ? o.dx : first;
      last = o.dx > last ? o.dx : last;
    }
    row.dxFirst = first;
    row.count = last - first + 1;
    for (int lane = 0; lane < 16; ++lane) {
      row.index[lane] = lane < row.count ? OffsetIndex(row.dy, first + lane) : static_cast<std::int8_t>(-1);
      if (row.index[lane] >= 0) row.candidates |= 1u << lane;
    }
  }
  return rows;
}
inline constexpr std::array<CandidateRow, 16> CandidateRows = MakeCandidateRows();

// Takes a candidate's full cost when it is less than the best so far, or equal to it
// and earlier in the search order.
inline void Consider(std::int32_t cost, int index, std::int32_t& bestCost, int& bestIndex) {
  if (cost < bestCost || (cost == bestCost && index < bestIndex)) {
    bestCost = cost;
    bestIndex = index;
  }
}

}  // namespace fractal_search
}  // namespace ov
