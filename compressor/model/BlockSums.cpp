/*
 * Computes block sums over a channel plane in two forms. BlockSum adds up one block directly,
 * while BuildBlockSumTable fills a row-major table for the whole plane and keeps it in one of two
 * slots per channel of the region. ReleaseBlockSums later frees that table through the run's
 * tracker and clears the slot's size.
 */
#include "compressor/model/BlockSums.h"

#include "compressor/interface/CompressorContext.h"

namespace ov::fxenc {

std::uint32_t BlockSum(std::uint32_t b, const std::uint8_t* pixels, std::uint32_t stride) {
  std::uint32_t sum = 0;
  for (std::uint32_t y = 0; y < b; ++y, pixels += stride)
    for (std::uint32_t x = 0; x < b; ++x) sum += pixels[x];
  return sum;
}

std::int32_t ReleaseBlockSums(CompressorContext& context, Region& region, std::uint32_t channel, std::uint32_t slot) {
  if (channel >= kMaxChannels || slot > 1) return FXENC_UNSUPPORTED_LAYOUT;
  std::uint32_t*& table = region.blockSums[channel][slot];
  if (!table) return FXENC_OK;
  const std::int32_t status = context.tracker.TrackedFree(table);
  table = nullptr;
  region.blockSumSize[channel][slot] = 0;
  return status;
}

std::int32_t BuildBlockSumTable(CompressorContext& context, Region& region, std::uint32_t b,
                                const std::uint8_t* plane, std::uint32_t width, std::uint32_t height,
                                std::uint32_t stride, std::uint32_t channel, std::uint32_t slot, std::uint32_t factor) {
  // Sides go up to 128, so a single sum is at most 128 x 128 x 255 = 4,177,920 before the weight
  // is applied.
  if (b == 0 || b > 128 || channel >= kMaxChannels || slot > 1 || !plane || stride < width)
    return FXENC_UNSUPPORTED_LAYOUT;
  // The old table is freed before the new one is allocated, so a failed allocation leaves the slot
  // empty rather than holding a stale table.
  if (const std::int32_t status = ReleaseBlockSums(context, region, channel, slot)) return status;
  // Partial blocks at the right and bottom edges are left out: width 100 with b = 16 gives 6
  // columns and drops 4 pixels.
  const std::uint32_t across = width / b, down = height / b;
  std::uint32_t* table = TrackedArray<std::uint32_t>(context.tracker, std::size_t{across} * down);
  if (!table) return FXENC_NO_MEMORY;
  const std::uint32_t weight = factor * factor;
  // Row by row: each row of blocks adds its b plane rows into the running column sums.
  for (std::uint32_t by = 0; by < down; ++by) {
    std::uint32_t* sums = table + std::size_t{by} * across;
    // Each row of sums starts at 0 before its b plane rows are added in.
    for (std::uint32_t bx = 0; bx < across; ++bx) sums[bx] = 0;
    const std::uint8_t* row = plane + std::size_t{by} * b * stride;
    for (std::uint32_t y = 0; y < b; ++y, row += stride) {
      const std::uint8_t* p = row;
      for (std::uint32_t bx = 0; bx < across; ++bx) {
        std::uint32_t s = 0;
        for (std::uint32_t x = 0; x < b; ++x) s += p[x];
        sums[bx] += s;
        p += b;
      }
    }
    // The weight is applied once per block, after summing.
    for (std::uint32_t bx = 0; bx < across; ++bx) sums[bx] *= weight;
  }
  region.blockSums[channel][slot] = table;
  region.blockSumSize[channel][slot] = b;
  return FXENC_OK;
}

}  // namespace ov::fxenc
