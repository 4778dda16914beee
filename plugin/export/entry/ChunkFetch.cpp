/*
 * Plans row chunks, walks them from the image's bottom up, and converts each delivered RGB chunk
 * into the packed BGR image. PlanChunks must succeed before FirstChunk, NextChunk or
 * SwapChunkToBgr use the plan.
 */
#include "plugin/export/entry/ChunkFetch.h"

#include <limits>

namespace ov::fractal {

bool PlanChunks(std::int32_t width, std::int32_t height, std::int32_t planes, std::int32_t maxData,
                ChunkPlan* plan) {
  *plan = ChunkPlan{};
  if (width <= 0 || height <= 0 || planes < 3 || maxData <= 0) return false;
  // Width 1000, 3 planes and maxData 100000 give 100000 / 1000 / 3 = 33 rows per chunk.
  const std::int32_t rows = maxData / width / planes;
  if (rows < 1) return false;
  *plan = ChunkPlan{width, height, rows};
  return true;
}

RowSpan FirstChunk(const ChunkPlan& plan) {
  RowSpan first;
  // An empty span at the bottom makes NextChunk give the bottommost chunk: height 100 with 33 rows
  // gives rows 67 to 100.
  NextChunk(plan, RowSpan{plan.height, plan.height}, &first);
  return first;
}

bool NextChunk(const ChunkPlan& plan, RowSpan previous, RowSpan* next) {
  const std::int32_t bottom = previous.top;
  // Clamped at 0, so the topmost chunk may be shorter: spans run 67-100, 34-67, 1-34, 0-1.
  const std::int32_t top = bottom - plan.rowsPerChunk > 0 ? bottom - plan.rowsPerChunk : 0;
  *next = RowSpan{top, bottom};
  return bottom > 0;
}

std::size_t ImageBytes(const ChunkPlan& plan) {
  const std::uint64_t bytes = std::uint64_t(plan.width) * std::uint64_t(plan.height) * 3u;
  if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) return 0;
  return std::size_t(bytes);
}

void SwapChunkToBgr(const ChunkPlan& plan, RowSpan span, const std::uint8_t* data, std::int32_t rowBytes,
                    std::uint8_t* image, HostProgressProc progress) {
  const std::size_t imageRow = std::size_t(plan.width) * 3;
  for (std::int32_t r = span.bottom - 1; r >= span.top; --r) {
    if (progress != nullptr) progress(plan.height - r, plan.height);
    const std::uint8_t* in = data + std::ptrdiff_t(r - span.top) * rowBytes;
    std::uint8_t* out = image + std::size_t(r) * imageRow;
    for (std::size_t x = 0; x < imageRow; x += 3) {
      out[x] = in[x + 2];
      out[x + 1] = in[x + 1];
      out[x + 2] = in[x];
    }
  }
}

}  // namespace ov::fractal
