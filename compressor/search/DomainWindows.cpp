/*
 * Builds three per-position tables over a domain plane, each allocated through the tracker and
 * handed to the caller through out. SlidingBlockMeans keeps running column sums and slides a
 * window along them, so each mean costs a few additions rather than a full B x B sum.
 * ExpandDomainBlocks copies every window's pixels into its own contiguous run.
 * DomainDecimationPenalty first scores each domain pixel against its four source pixels, then sums
 * those scores over every window. Only positions whose window fits the plane are filled.
 */
#include "compressor/search/DomainWindows.h"

#include <cstring>
#include <initializer_list>

#include "compressor/Fxenc32.h"
#include "compressor/interface/AllocationTracker.h"

namespace ov::fxenc {

std::int32_t SlidingBlockMeans(AllocationTracker& tracker, const std::uint8_t* plane, std::uint32_t stride,
                               std::uint32_t height, std::uint32_t side, std::uint32_t shift, std::uint16_t** out) {
  *out = nullptr;
  // One entry per pixel position, including those too near the right or bottom edge for a whole
  // window.
  const std::size_t positions = std::size_t{stride} * height;
  std::uint16_t* means = TrackedArray<std::uint16_t>(tracker, positions);
  std::uint32_t* columns = TrackedArray<std::uint32_t>(tracker, stride);
  if (!means || !columns) {
    if (means) tracker.TrackedFree(means);
    if (columns) tracker.TrackedFree(columns);
    return FXENC_NO_MEMORY;
  }
  std::memset(means, 0, positions * sizeof(std::uint16_t));
  const std::uint32_t area = side * side;
  // When side is 0 or larger than the plane, the table comes back all zero and the call still
  // succeeds.
  if (side >= 1 && side <= stride && side <= height) {
    // Column sums of side rows, slid down one row at a time; each row of means slides a
    // window of side columns along them.
    for (std::uint32_t x = 0; x < stride; ++x) {
      columns[x] = 0;
      for (std::uint32_t k = 0; k < side; ++k) columns[x] += plane[std::size_t{k} * stride + x];
    }
    for (std::uint32_t y = 0; y + side <= height; ++y) {
      if (y > 0)
        for (std::uint32_t x = 0; x < stride; ++x)
          columns[x] += plane[std::size_t{y + side - 1} * stride + x] - plane[std::size_t{y - 1} * stride + x];
      std::uint32_t sum = 0;
      for (std::uint32_t x = 0; x < side; ++x) sum += columns[x];
      std::uint16_t* row = means + std::size_t{y} * stride;
      // Writes positions 0 .. stride - side. The break comes before the slide, so columns[stride]
      // is never read.
      for (std::uint32_t x = 0;; ++x) {
        // Side 4, shift 3 and window sum 2000 give (16000 + 8) / 16 = 1000.
        row[x] = static_cast<std::uint16_t>(((sum << shift) + area / 2) / area);
        if (x + side >= stride) break;
        sum += columns[x + side] - columns[x];
      }
    }
  }
  // Only the column scratch is released here; the means block passes to the caller.
  tracker.TrackedFree(columns);
  *out = means;
  return FXENC_OK;
}

std::int32_t ExpandDomainBlocks(AllocationTracker& tracker, const std::uint8_t* plane, std::uint32_t stride,
                                std::uint32_t height, std::uint32_t side, std::uint32_t valueWidth, std::uint32_t shift,
                                void** out) {
  *out = nullptr;
  // A shifted 8-bit pixel must fit the value width, so width 2 allows a shift of up to 8.
  if (stride < 1 || height < 1 || side < 2 || (valueWidth != 1 && valueWidth != 2 && valueWidth != 4) ||
      shift + 8 > 8 * valueWidth)
    return -1;
  const std::size_t values = std::size_t{side} * side;
  // B x B values of valueWidth bytes for every position of the plane.
  const std::size_t bytes = std::size_t{stride} * height * values * valueWidth;
  std::uint8_t* copies = TrackedArray<std::uint8_t>(tracker, bytes);
  if (!copies) return FXENC_NO_MEMORY;
  std::memset(copies, 0, bytes);
  for (std::uint32_t y = 0; y + side <= height; ++y) {
    for (std::uint32_t x = 0; x + side <= stride; ++x) {
      // Each position's window starts at (y * stride + x) * B x B values, with the window's rows
      // back to back.
      std::uint8_t* to = copies + (std::size_t{y} * stride + x) * values * valueWidth;
      std::size_t v = 0;
      for (std::uint32_t i = 0; i < side; ++i) {
        const std::uint8_t* from = plane + std::size_t{y + i} * stride + x;
        for (std::uint32_t j = 0; j < side; ++j, ++v) {
          const std::uint32_t value = static_cast<std::uint32_t>(from[j]) << shift;
          if (valueWidth == 1)
            to[v] = static_cast<std::uint8_t>(value);
          else if (valueWidth == 2)
            reinterpret_cast<std::uint16_t*>(to)[v] = static_cast<std::uint16_t>(value);
          else
            reinterpret_cast<std::uint32_t*>(to)[v] = value;
        }
      }
    }
  }
  *out = copies;
  return FXENC_OK;
}

std::int32_t DomainDecimationPenalty(AllocationTracker& tracker, const std::uint8_t* domainPlane,
                                     const std::uint8_t* rangePlane, std::uint32_t rangeStride, std::uint32_t scale,
                                     std::uint32_t domainStride, std::uint32_t domainHeight, std::uint32_t side,
                                     std::uint32_t** out) {
  *out = nullptr;
  const std::size_t positions = std::size_t{domainStride} * domainHeight;
  std::uint32_t* penalty = TrackedArray<std::uint32_t>(tracker, positions);
  std::uint32_t* pixelErrors = TrackedArray<std::uint32_t>(tracker, positions);
  if (!penalty || !pixelErrors) {
    if (penalty) tracker.TrackedFree(penalty);
    if (pixelErrors) tracker.TrackedFree(pixelErrors);
    return FXENC_NO_MEMORY;
  }
  // How far each domain pixel is from the scaled source pixels it stands for.
  for (std::uint32_t j = 0; j < domainHeight; ++j) {
    // Domain row j covers range rows 2j and 2j + 1, and domain column i covers range columns 2i
    // and 2i + 1. The range plane must therefore span twice the domain's rows and columns.
    const std::uint8_t* upper = rangePlane + std::size_t{2 * j} * rangeStride;
    const std::uint8_t* lower = upper + rangeStride;
    for (std::uint32_t i = 0; i < domainStride; ++i) {
      const std::int32_t d = domainPlane[std::size_t{j} * domainStride + i];
      std::uint32_t sum = 0;
      for (const std::uint8_t r : {upper[2 * i], upper[2 * i + 1], lower[2 * i], lower[2 * i + 1]}) {
        // scale is in sixteenths: r = 200 with scale 12 gives 150, and against d = 148 the error
        // is 2, adding 4.
        const std::int32_t e = static_cast<std::int32_t>(r * scale / 16) - d;
        sum += static_cast<std::uint32_t>(e * e);
      }
      pixelErrors[std::size_t{j} * domainStride + i] = sum;
    }
  }
  std::memset(penalty, 0, positions * sizeof(std::uint32_t));
  const std::uint32_t sources = 4 * side * side;
  for (std::uint32_t y = 0; y + side <= domainHeight; ++y) {
    for (std::uint32_t x = 0; x + side <= domainStride; ++x) {
      std::uint32_t s = 0;
      for (std::uint32_t i = 0; i < side; ++i)
        for (std::uint32_t k = 0; k < side; ++k) s += pixelErrors[std::size_t{y + i} * domainStride + x + k];
      // Rounds to the mean per source pixel before multiplying by 64, so every penalty is a
      // multiple of 64. With B = 4, sources is 64, and a sum of 100 becomes (100 + 32) / 64 * 64 =
      // 128.
      penalty[std::size_t{y} * domainStride + x] = (s + sources / 2) / sources * 64;
    }
  }
  // The per-pixel errors are scratch; only the penalty table goes to the caller.
  tracker.TrackedFree(pixelErrors);
  *out = penalty;
  return FXENC_OK;
}

}  // namespace ov::fxenc
