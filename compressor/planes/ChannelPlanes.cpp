/*
 * Turns the caller's interleaved B, G, R image into the coder's per-region channel planes.
 * DescribeInputFormat copies a format's layout from the table into the image record.
 * ExtractColourPlanes checks the region against that record and copies its rows into a packed
 * buffer. It then pads them by mirroring into an interleaved buffer, converts that into E, U and V
 * planes and duplicates each plane. All buffers come from the context's tracker; the temporaries
 * are freed on every path and the planes on failure.
 */
#include "compressor/planes/ChannelPlanes.h"

#include <cstring>

#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/ProgressReporter.h"

namespace ov::fxenc {
namespace {

// The grey entries give four bytes a pixel, so the functions here that check for three-byte pixels
// turn them away as unsupported.
struct InputLayout {
  std::int32_t code;
  std::uint32_t bytesPerPixel, bitsPerPixel, colourFlag, firstComponentOffset, rowOrder, componentStep;
};
// Row order 2: the first buffer row is the top row; 0: it is the bottom row.
constexpr InputLayout kInputLayouts[] = {
    {kInputBgrTopDown, 3, 24, 1, 0, 2, 1},
    {kInputBgrBottomUp, 3, 24, 1, 0, 0, 1},
    {kInputGrayTopDown, 4, 8, 0, 0, 2, 1},
    {kInputGrayBottomUp, 4, 8, 0, 0, 0, 1},
};

// The source index of padded coordinate i over n actual ones: mirrored once without
// repeating the edge, then the first one.
std::uint32_t MirrorIndex(std::uint32_t i, std::uint32_t n) {
  if (i < n) return i;
  // Past the end, the index reflects around the last sample: n = 5 maps 5 to 3 and 8 to 0, while 9
  // gives -1 and falls back to 0. The signed arithmetic lets the value go negative instead of
  // wrapping.
  const std::int64_t m = 2 * (std::int64_t{n} - 1) - i;
  return m >= 0 ? static_cast<std::uint32_t>(m) : 0;
}

void ReleaseIfHeld(CompressorContext& context, std::uint8_t*& block) {
  // The pointer is nulled so that a second call frees nothing.
  if (block) context.tracker.TrackedFree(block);
  block = nullptr;
}

}  // namespace

std::int32_t DescribeInputFormat(const CompressorContext& context, ImageCodingRecord& record) {
  for (const InputLayout& layout : kInputLayouts) {
    if (layout.code != context.inputFormat) continue;
    record.bytesPerPixel = layout.bytesPerPixel;
    record.bitsPerPixel = layout.bitsPerPixel;
    record.colourFlag = layout.colourFlag;
    record.firstComponentOffset = layout.firstComponentOffset;
    record.rowOrder = layout.rowOrder;
    record.componentStep = layout.componentStep;
    record.width = context.width;
    record.height = context.height;
    // The product is widened before multiplying so that large pictures cannot overflow 32 bits.
    record.pixelCount = std::uint64_t{context.width} * context.height;
    return FXENC_OK;
  }
  return FXENC_BAD_INPUT_FORMAT;
}

std::int32_t CopyInputRegion(const ImageCodingRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                             std::uint64_t totalBytes, std::uint32_t rowBytes, std::uint64_t stride) {
  if (record.bytesPerPixel != 3) return FXENC_UNSUPPORTED_LAYOUT;
  if (rowBytes == 0 || totalBytes == 0 || !source || !destination) return FXENC_COPY_FAILED;
  // Rows that lie back to back in the source are copied in one go.
  if (rowBytes == stride) {
    std::memcpy(destination, source, totalBytes);
    return FXENC_OK;
  }
  for (std::uint64_t done = 0; done < totalBytes; done += rowBytes, source += stride) {
    // The last row may be short. With rowBytes 30, stride 32 and total 90, bytes are copied from
    // source offsets 0, 32 and 64 to 0, 30 and 60.
    const std::uint64_t n = totalBytes - done < rowBytes ? totalBytes - done : rowBytes;
    std::memcpy(destination + done, source, n);
  }
  return FXENC_OK;
}

void PadRegionPixels(const std::uint8_t* packed, std::uint32_t width, std::uint32_t height, std::uint32_t rowOrder,
                     std::uint32_t bytesPerPixel, std::uint8_t* padded, std::uint32_t paddedWidth,
                     std::uint32_t paddedHeight) {
  const std::size_t rowBytes = std::size_t{width} * bytesPerPixel;
  const std::size_t paddedRowBytes = std::size_t{paddedWidth} * bytesPerPixel;
  for (std::uint32_t y = 0; y < paddedHeight; ++y) {
    const std::uint32_t sourceRow = MirrorIndex(y, height);
    // Row order 0 stores the bottom row first. With height 4, padded row 5 mirrors to row 1 and
    // reads packed row 2.
    const std::uint32_t packedRow = rowOrder == 0 ? height - 1 - sourceRow : sourceRow;
    const std::uint8_t* from = packed + packedRow * rowBytes;
    std::uint8_t* to = padded + y * paddedRowBytes;
    // The region's own pixels are copied as one run; only the padding columns go pixel by pixel
    // from the mirrored column of the same row.
    std::memcpy(to, from, rowBytes);
    for (std::uint32_t x = width; x < paddedWidth; ++x)
      std::memcpy(to + std::size_t{x} * bytesPerPixel, from + std::size_t{MirrorIndex(x, width)} * bytesPerPixel,
                  bytesPerPixel);
  }
}

std::int32_t PadRegionPlanes(CompressorContext& context, const ImageCodingRecord& record, const Region& region,
                             const std::uint8_t* packed, std::uint8_t* padded) {
  if (const std::int32_t status = ReportProgress(context)) return status;
  if (record.bytesPerPixel != 3) return FXENC_UNSUPPORTED_LAYOUT;
  const ChannelGeometry& g = region.channel[0];
  // padded must hold three bytes for each pixel of channel 0's padded size.
  PadRegionPixels(packed, region.width, region.height, record.rowOrder, 3, padded, g.paddedWidth, g.paddedHeight);
  return FXENC_OK;
}

std::int32_t ConvertBgrToEuv(CompressorContext& context, const std::uint8_t* pixels, std::uint32_t width,
                             std::uint32_t height, std::uint32_t planeStride, std::uint8_t* e, std::uint8_t* u,
                             std::uint8_t* v) {
  if (const std::int32_t status = ReportProgress(context)) return status;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = pixels + std::size_t{y} * width * 3;
    const std::size_t row = std::size_t{y} * planeStride;
    for (std::uint32_t x = 0; x < width; ++x, p += 3) {
      const std::int32_t b = p[0], g = p[1], r = p[2];
      // The differences lie in -255..255, so adding 257 and halving gives 1..256, with 128 for
      // equal components; only 256 needs the clamp.
      const std::int32_t uu = (g - r + 257) >> 1, vv = (g - b + 257) >> 1;
      // The +1 rounds the third: components 1, 1 and 0 give 1 rather than 0.
      e[row + x] = static_cast<std::uint8_t>((b + g + r + 1) / 3);
      u[row + x] = static_cast<std::uint8_t>(uu > 255 ? 255 : uu);
      v[row + x] = static_cast<std::uint8_t>(vv > 255 ? 255 : vv);
    }
  }
  return FXENC_OK;
}

std::int32_t ReleaseRegionPlanes(CompressorContext& context, Region& region) {
  std::int32_t result = FXENC_OK;
  for (auto& copies : region.planes) {
    for (std::uint8_t*& plane : copies) {
      // Every plane is attempted and nulled even after a failed free; the failure is only
      // reported.
      if (plane && context.tracker.TrackedFree(plane) != FXENC_OK) result = FXENC_RELEASE_FAILED;
      plane = nullptr;
    }
  }
  return result;
}

std::int32_t ExtractColourPlanes(CompressorContext& context, const ImageCodingRecord& record, Region& region) {
  if (record.bytesPerPixel != 3) return FXENC_UNSUPPORTED_LAYOUT;
  const ChannelGeometry& g = region.channel[0];
  const std::uint64_t rowBytes = 3 * std::uint64_t{region.width};
  // The region's rows must lie inside the caller's buffer as the record describes it.
  const std::uint64_t start = region.bufferOffset + record.firstComponentOffset;
  if (!context.imageBuffer || region.width == 0 || region.height == 0 || g.paddedWidth < region.width ||
      g.paddedHeight < region.height || rowBytes > record.stride ||
      start + std::uint64_t{region.height - 1} * record.stride + rowBytes > record.bufferBytes)
    return FXENC_COPY_FAILED;
  // Planes from an earlier extraction are freed first so that they do not leak; a failed free ends
  // the call.
  if (const std::int32_t status = ReleaseRegionPlanes(context, region)) return status;

  const std::size_t paddedPixels = std::size_t{g.paddedWidth} * g.paddedHeight;
  std::uint8_t* interleaved = TrackedArray<std::uint8_t>(context.tracker, 3 * paddedPixels);
  std::uint8_t* packed = TrackedArray<std::uint8_t>(context.tracker, rowBytes * region.height);
  std::int32_t status = interleaved && packed ? FXENC_OK : FXENC_NO_MEMORY;
  if (status == FXENC_OK)
    status = CopyInputRegion(record, context.imageBuffer + start, packed, rowBytes * region.height,
                             static_cast<std::uint32_t>(rowBytes), record.stride);
  if (status == FXENC_OK) status = PadRegionPlanes(context, record, region, packed, interleaved);
  // The packed rows are no longer needed once padded, so they are freed before the planes are
  // allocated.
  ReleaseIfHeld(context, packed);
  // Every channel uses channel 0's padded size. A failed allocation stops the loops, and the
  // planes already made are freed below.
  for (std::uint32_t c = 0; c < kMaxChannels && status == FXENC_OK; ++c)
    for (std::uint8_t*& plane : region.planes[c])
      if (status == FXENC_OK && !(plane = TrackedArray<std::uint8_t>(context.tracker, paddedPixels)))
        status = FXENC_NO_MEMORY;
  // Only copy 0 of each channel is written, with the padded width as stride.
  if (status == FXENC_OK)
    status = ConvertBgrToEuv(context, interleaved, g.paddedWidth, g.paddedHeight, g.paddedWidth, region.planes[0][0],
                             region.planes[1][0], region.planes[2][0]);
  ReleaseIfHeld(context, interleaved);
  if (status != FXENC_OK) {
    ReleaseRegionPlanes(context, region);
    return status;
  }
  // The other two copies start out identical to copy 0.
  for (auto& copies : region.planes) {
    std::memcpy(copies[1], copies[0], paddedPixels);
    std::memcpy(copies[2], copies[0], paddedPixels);
  }
  return FXENC_OK;
}

}  // namespace ov::fxenc
