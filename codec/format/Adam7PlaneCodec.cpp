#include "codec/format/Adam7PlaneCodec.h"

#include "codec/format/ChannelLayout.h"
#include "codec/format/DeflateCodec.h"
#include "codec/format/MemoryStream.h"

namespace ov {

const Adam7Pass kAdam7Passes[8] = {
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}, {0, 0, 1, 1},
};

namespace {

// Repeats the known samples over the blocks the interlace left open: the grid of passes
// 0 to p up to the block of the last sample placed, the grid of passes 0 to p - 1 after it.
void FillGaps(const ChannelLayout& ch, std::uint32_t width, std::uint32_t height, std::uint32_t p,
              std::uint32_t lastX, std::uint32_t lastY) {
  std::uint32_t bw = kAdam7Passes[p + 1].xStep, bh = kAdam7Passes[p + 1].yStep;
  const std::uint32_t coarseW = kAdam7Passes[p].xStep, coarseH = kAdam7Passes[p].yStep;
  bool fine = true;
  std::uint32_t x = 0, y = 0;
  while (y < height) {
    while (x < width) {
      const std::uint8_t v = *ch.At(x, y);
      for (std::uint32_t by = y; by < y + bh && by < height; ++by)
        for (std::uint32_t bx = x; bx < x + bw && bx < width; ++bx) *ch.At(bx, by) = v;
      if (fine && x == lastX && y == lastY) {
        // From the next point on, the walk follows the grid of the passes before p,
        // stepping back onto it where the next point lies between its lines.
        const std::uint32_t fineW = bw, fineH = bh;
        x += fineW;
        if (x >= width) {
          x = 0;
          y += fineH;
        }
        fine = false;
        bw = coarseW;
        bh = coarseH;
        if (x % coarseW != 0) x -= fineW;
        if (y % coarseH != 0) y -= fineH;
        if (y >= height) return;
        continue;
      }
      x += bw;
    }
    x = 0;
    y += bh;
  }
}

// The buffer of one plane's width x height bytes in interlace order: 0, or 1 when memory
// runs out.
int AllocatePlaneBuffer(std::uint32_t width, std::uint32_t height, MemoryStream& buffer, std::size_t* count) {
  if (!CheckedMultiply(width, height, count) || *count > 0x7FFFFFFFu) return 1;
  return buffer.Allocate(static_cast<std::int32_t>(*count)) != 0 ? 1 : 0;
}

}  // namespace

std::int32_t Adam7PlaneCodec::Encode(const PixelRegion& region, ByteStream** streams) {
  if (region.SampleSize() != 1 || region.channelCount > kMaxCodecChannels) return 4;
  channelCount = region.channelCount;
  const std::uint32_t width = static_cast<std::uint32_t>(region.Width());
  const std::uint32_t height = static_cast<std::uint32_t>(region.Height());
  std::size_t count = 0;
  MemoryStream buffer;
  if (AllocatePlaneBuffer(width, height, buffer, &count)) return 1;
  for (std::uint16_t c = 0; c < region.channelCount; ++c) {
    ChannelLayout ch;
    if (!streams[c] || !ch.Set(region, c)) return 4;
    std::uint8_t* out = buffer.buffer;
    ForEachAdam7Sample(width, height, [&](std::uint32_t, std::uint32_t x, std::uint32_t y) {
      *out++ = *ch.At(x, y);
      return true;
    });
    buffer.size = static_cast<std::int32_t>(count);
    buffer.position = 0;
    streams[c]->Empty();
    DeflateCodec deflate;
    const int status = deflate.Compress(buffer, *streams[c]);
    if (status) return status;
    passCount[c] = 1;
    passBytes[c][0] = static_cast<std::uint32_t>(streams[c]->size);
  }
  return 0;
}

std::int32_t Adam7PlaneCodec::Decode(ByteStream** streams, const PixelRegion& region) {
  if (region.SampleSize() != 1 || region.channelCount > kMaxCodecChannels) return 4;
  const std::uint32_t width = static_cast<std::uint32_t>(region.Width());
  const std::uint32_t height = static_cast<std::uint32_t>(region.Height());
  region.Fill(0);
  std::size_t count = 0;
  MemoryStream buffer;
  if (AllocatePlaneBuffer(width, height, buffer, &count)) return 1;
  for (std::uint16_t c = 0; c < region.channelCount; ++c) {
    ChannelLayout ch;
    if (!streams[c] || !ch.Set(region, c)) return 4;
    buffer.Empty();
    streams[c]->Seek(0);
    DeflateCodec inflate;
    const int status = inflate.Decompress(*streams[c], buffer);
    if (status) return status;
    const std::uint32_t n = static_cast<std::uint32_t>(buffer.size);
    if (n == 0) return 0;
    const std::uint8_t* in = buffer.buffer;
    std::uint32_t placed = 0, lastPass = 0, lastX = 0, lastY = 0;
    ForEachAdam7Sample(width, height, [&](std::uint32_t p, std::uint32_t x, std::uint32_t y) {
      *ch.At(x, y) = in[placed++];
      lastPass = p;
      lastX = x;
      lastY = y;
      return placed < n;
    });
    if (n < count) FillGaps(ch, width, height, lastPass, lastX, lastY);
  }
  return 0;
}

}  // namespace ov
