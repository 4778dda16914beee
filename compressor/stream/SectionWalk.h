// The order in which every section of the code stream visits the block positions of a
// level: 16x16 top blocks in raster order (rows outer), and inside a top block the
// positions of the level's block size in Z order (top-left, top-right, bottom-left,
// bottom-right, applied recursively). Level index li = 0..4 stands for blocks of 16, 8, 4,
// 2 and 1 pixels (tree level 4 - li). The writer and the reader of the stream both walk
// with it.
#pragma once

#include <cstdint>

namespace ov::fif {

inline constexpr std::uint32_t kTopBlock = 16;
inline constexpr std::uint32_t kLevelIndices = 5;

// The offset of Z index z inside a top block, for blocks of side 16 >> li.
inline void ZOrderOffset(std::uint32_t li, std::uint32_t z, std::uint32_t* dx, std::uint32_t* dy) {
  std::uint32_t x = 0, y = 0;
  for (std::uint32_t k = 0; k < li; ++k) {
    const std::uint32_t digit = (z >> (2 * (li - 1 - k))) & 3;
    const std::uint32_t half = kTopBlock >> (k + 1);
    x += (digit & 1) * half;
    y += (digit >> 1) * half;
  }
  *dx = x;
  *dy = y;
}

// visit(x, y, z) for every position of level li over a plane of the given size (multiples
// of 16), z its Z index inside its top block; the walk stops early when visit answers
// false, and then answers false itself.
template <class Visit>
bool ForEachPosition(std::uint32_t planeWidth, std::uint32_t planeHeight, std::uint32_t li, Visit visit) {
  const std::uint32_t perBlock = 1u << (2 * li);
  std::uint32_t offsetX[256], offsetY[256];
  for (std::uint32_t z = 0; z < perBlock; ++z) ZOrderOffset(li, z, &offsetX[z], &offsetY[z]);
  for (std::uint32_t top = 0; top + kTopBlock <= planeHeight; top += kTopBlock)
    for (std::uint32_t left = 0; left + kTopBlock <= planeWidth; left += kTopBlock)
      for (std::uint32_t z = 0; z < perBlock; ++z)
        if (!visit(left + offsetX[z], top + offsetY[z], z)) return false;
  return true;
}

// Whether a position of level li carries its own block mean slot: at li > 0 the first
// position of each quad shares its corner with the coarser level's position.
inline bool OwnsMeanSlot(std::uint32_t li, std::uint32_t z) { return li == 0 || (z & 3) != 0; }

}  // namespace ov::fif
