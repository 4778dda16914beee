/*
 * Doubles images in both directions. EnlargeImage2x checks the depth and the method, then builds a
 * clamp table used by every row. It passes 8-bit planes straight to EnlargeSamples. Colour pixels
 * are unpacked one component at a time into an 8-bit working plane, enlarged into a second working
 * plane and packed back into the zeroed destination. EnlargeSamples fills each 2x2 output block
 * either by copying the pixel or by an expansion over its 3x3 neighbourhood. EnlargePlane2x
 * allocates a tracked output and runs the 8-bit expansion into it.
 */
#include "compressor/planes/PlaneEnlargement.h"

#include <cstring>

#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/ProgressReporter.h"

namespace ov::fxenc {
namespace {

// Rows per progress check: a height of 70 gives bands that start at rows 0, 32 and 64, and the
// last one ends at 70.
constexpr std::uint32_t kBandRows = 32;

// Clamps -256..511 to 0..255, addressed through entry 256.
struct ClampTable {
  std::uint8_t values[768];
  std::uint8_t operator[](std::int32_t v) const { return values[v + 256]; }
};

// One 8-bit plane, rows width bytes apart, into a plane of rows 2 width bytes apart,
// band by band with a progress check before each band.
std::int32_t EnlargeSamples(CompressorContext& context, const std::uint8_t* source, std::uint32_t width,
                            std::uint32_t height, std::int32_t method, std::uint8_t* destination,
                            const ClampTable& clamp) {
  const std::size_t outStride = 2 * std::size_t{width};
  for (std::uint32_t band = 0; band < height; band += kBandRows) {
    if (const std::int32_t status = ReportProgress(context)) return status;
    const std::uint32_t end = height - band < kBandRows ? height : band + kBandRows;
    for (std::uint32_t y = band; y < end; ++y) {
      // Missing rows and columns repeat the edge.
      const std::uint8_t* above = source + std::size_t{y > 0 ? y - 1 : 0} * width;
      const std::uint8_t* row = source + std::size_t{y} * width;
      const std::uint8_t* below = source + std::size_t{y + 1 < height ? y + 1 : y} * width;
      // Source row y fills destination rows 2y and 2y + 1, and each of those rows is 2 x width
      // bytes long.
      std::uint8_t* top = destination + 2 * std::size_t{y} * outStride;
      std::uint8_t* bottom = top + outStride;
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::int32_t e = row[x];
        if (method == kEnlargeReplicate) {
          top[2 * x] = top[2 * x + 1] = bottom[2 * x] = bottom[2 * x + 1] = static_cast<std::uint8_t>(e);
          continue;
        }
        const std::uint32_t l = x > 0 ? x - 1 : 0, r = x + 1 < width ? x + 1 : x;
        const std::int32_t a = above[l], b = above[x], c = above[r];
        const std::int32_t d = row[l], f = row[r];
        const std::int32_t g = below[l], h = below[x], i = below[r];
        // Central differences scaled by 8, plus the corner cross term. Each output quadrant takes
        // them with its own signs. For a row of 90, 100, 110 with flat rows above and below, gx is
        // 160, and the top pair becomes 98 and 103.
        const std::int32_t gx = 8 * (f - d), gy = 8 * (h - b), k = (i - g) - (c - a);
        const std::int32_t base = 64 * e + 5152;  // 80.5 in units of 1/64, taken off again below
        // The offset keeps the shifted sum at least 562, so >> floors a non-negative value, and it
        // keeps the index within -72..327 of the table. A flat neighbourhood of 100 gives (11552
        // >> 6) - 80 = 100.
        top[2 * x] = clamp[((base - gx - gy + k) >> 6) - 80];
        top[2 * x + 1] = clamp[((base + gx - gy - k) >> 6) - 80];
        bottom[2 * x] = clamp[((base - gx + gy - k) >> 6) - 80];
        bottom[2 * x + 1] = clamp[((base + gx + gy + k) >> 6) - 80];
      }
    }
  }
  return FXENC_OK;
}

// A component of a colour pixel as an 8-bit sample, and back.
struct ComponentLayout {
  std::uint32_t bytesPerPixel;
  std::uint32_t components;
  bool fiveBit;  // 15-bit RGB in 16-bit little-endian pixels
};

std::uint8_t ReadComponent(const std::uint8_t* pixel, const ComponentLayout& layout, std::uint32_t k) {
  if (!layout.fiveBit) return pixel[k];
  // The 16-bit little-endian pixel is shifted so that component k sits in the low five bits: k = 0
  // is the lowest field, and k = 2 is bits 10 to 14.
  const std::uint32_t v = (static_cast<std::uint32_t>(pixel[0]) | static_cast<std::uint32_t>(pixel[1]) << 8) >> (5 * k);
  const std::uint32_t five = v & 31;
  // Widens five bits to eight by repeating the top bits: 31 gives 255 and 16 gives 132.
  return static_cast<std::uint8_t>(five << 3 | five >> 2);
}

void WriteComponent(std::uint8_t* pixel, const ComponentLayout& layout, std::uint32_t k, std::uint8_t value) {
  if (!layout.fiveBit) {
    pixel[k] = value;
    return;
  }
  std::uint32_t v = static_cast<std::uint32_t>(pixel[0]) | static_cast<std::uint32_t>(pixel[1]) << 8;
  // Replaces only component k's five bits, taken from the value's top five bits; the other fields
  // and bit 15 keep what the pixel already holds.
  v = (v & ~(31u << (5 * k))) | static_cast<std::uint32_t>(value >> 3) << (5 * k);
  pixel[0] = static_cast<std::uint8_t>(v);
  pixel[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::int32_t EnlargeImage2x(CompressorContext& context, const std::uint8_t* source, std::uint32_t width,
                            std::uint32_t height, std::uint32_t bitsPerPixel, std::int32_t method,
                            std::uint8_t* destination, const EnlargeParameters&) {
  ComponentLayout layout{};
  switch (bitsPerPixel) {
    case 8:
      layout = {1, 1, false};
      break;
    case 16:
      layout = {2, 3, true};
      break;
    case 24:
      layout = {3, 3, false};
      break;
    case 32:
      layout = {4, 3, false};
      break;
    default:
      return FXENC_UNSUPPORTED_LAYOUT;
  }
  if (width == 0 || height == 0 || !source || !destination) return FXENC_UNSUPPORTED_LAYOUT;
  if (method == kEnlargeEdgeDirected) return -10;
  if (method != kEnlargeReplicate && method != kEnlargeExpansion) return FXENC_UNSUPPORTED_LAYOUT;

  AllocationTracker& tracker = context.tracker;
  ClampTable* clamp = static_cast<ClampTable*>(tracker.TrackedAlloc(sizeof(ClampTable)));
  if (!clamp) return FXENC_NOT_TRACKED;
  for (std::int32_t v = -256; v < 512; ++v)
    clamp->values[v + 256] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));

  std::int32_t status = FXENC_OK;
  if (layout.components == 1) {
    status = EnlargeSamples(context, source, width, height, method, destination, *clamp);
  } else {
    const std::size_t pixels = std::size_t{width} * height;
    std::uint8_t* in = TrackedArray<std::uint8_t>(tracker, pixels);
    std::uint8_t* out = TrackedArray<std::uint8_t>(tracker, 4 * pixels);
    if (!in || !out) status = FXENC_NOT_TRACKED;
    // Zeroing first leaves at 0 every bit that no component writes, namely the fourth byte of
    // 32-bit pixels and the top bit of 16-bit ones. It also gives the 16-bit read-modify-write a
    // known start.
    if (status == FXENC_OK) std::memset(destination, 0, 4 * pixels * layout.bytesPerPixel);
    for (std::uint32_t k = 0; k < layout.components && status == FXENC_OK; ++k) {
      // Each component pass reuses the same two working planes: component k of source pixel p
      // becomes sample p.
      for (std::size_t p = 0; p < pixels; ++p) in[p] = ReadComponent(source + p * layout.bytesPerPixel, layout, k);
      status = EnlargeSamples(context, in, width, height, method, out, *clamp);
      for (std::size_t p = 0; p < 4 * pixels && status == FXENC_OK; ++p)
        WriteComponent(destination + p * layout.bytesPerPixel, layout, k, out[p]);
    }
    // The working planes and the clamp table are released on every path, including cancellation.
    if (out) tracker.TrackedFree(out);
    if (in) tracker.TrackedFree(in);
  }
  tracker.TrackedFree(clamp);
  return status;
}

std::int32_t EnlargePlane2x(CompressorContext& context, const std::uint8_t* plane, std::uint32_t width,
                            std::uint32_t height, std::uint8_t** out) {
  *out = nullptr;
  if (width == 0 || height == 0) return FXENC_UNSUPPORTED_LAYOUT;
  std::uint8_t* enlarged = TrackedArray<std::uint8_t>(context.tracker, 4 * std::size_t{width} * height);
  if (!enlarged) return FXENC_NO_MEMORY;
  const std::int32_t status =
      EnlargeImage2x(context, plane, width, height, 8, kEnlargeExpansion, enlarged, EnlargeParameters());
  // On failure the output block goes back to the tracker and *out stays null.
  if (status != FXENC_OK) {
    context.tracker.TrackedFree(enlarged);
    return status;
  }
  *out = enlarged;
  return FXENC_OK;
}

}  // namespace ov::fxenc
