// Fetching the image from the host in chunks of whole rows, from the bottom of the image
// upwards, and turning each chunk into rows of the compressor's image: three bytes a pixel in
// the order blue, green, red, top row first, rows packed without padding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hostapi/HostApi.h"

namespace ov::fractal {

struct ChunkPlan {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t rowsPerChunk = 0;  // at least 1
};

// Plans the chunks of an image of width x height with planes colour planes when the host
// delivers at most maxData bytes at once: rows per chunk = maxData / width / planes. False
// for an image the host cannot deliver this way: a width, height or plane count below what
// an RGB image has (planes 0 to 2 are fetched), or maxData below one row, where the request
// would never move.
bool PlanChunks(std::int32_t width, std::int32_t height, std::int32_t planes, std::int32_t maxData,
                ChunkPlan* plan);

// Rows [top, bottom) of one request.
struct RowSpan {
  std::int32_t top = 0;
  std::int32_t bottom = 0;
};

// The first request covers the bottom rows of the image.
RowSpan FirstChunk(const ChunkPlan& plan);
// The request after previous: the rows just above it, the last one starting at row 0. False
// when previous reached the top (no rows remain).
bool NextChunk(const ChunkPlan& plan, RowSpan previous, RowSpan* next);

// Bytes of the compressor's image (width x height x 3), or 0 when that does not fit memory
// sizes of this process.
std::size_t ImageBytes(const ChunkPlan& plan);

// Converts the delivered rows [span.top, span.bottom) into the same rows of image, from the
// bottom row of the chunk upwards, telling progress (height - r, height) before each row r.
// data holds the chunk's rows, rowBytes apart, each RGB interleaved; rowBytes is at least
// width x 3. The host's buffer is left as it was.
void SwapChunkToBgr(const ChunkPlan& plan, RowSpan span, const std::uint8_t* data, std::int32_t rowBytes,
                    std::uint8_t* image, HostProgressProc progress);

}  // namespace ov::fractal
