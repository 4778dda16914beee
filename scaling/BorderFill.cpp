/*
 * Implements the three border fills that GetBorderFill hands out: constant, mirror copy and
 * smoothed extension. Each fill first clamps the image extent through ImageExtent. It then fills
 * the strip to the right of the image and the band below it, so every sample outside the image is
 * written once. The fills are function-local statics that hold no state that changes, so all
 * callers share them.
 */
#include "scaling/BorderFill.h"

#include "pixels/BlockPrimitives.h"
#include "pixels/OrientedCopier.h"
#include "scaling/LineSmoother.h"
#include "scaling/ResampleSamples.h"

namespace ov {
namespace {

// The image's extent within the region, or false when there is nothing to fill around.
bool ImageExtent(std::int32_t* width, std::int32_t* height, const PixelRegion& region) {
  // A missing store or an empty image returns false, and the caller then leaves the region
  // untouched.
  if (!region.store || *width <= 0 || *height <= 0) return false;
  if (*width > region.Width()) *width = region.Width();
  if (*height > region.Height()) *height = region.Height();
  return true;
}

class ConstantFill final : public BorderFill {
 public:
  explicit ConstantFill(std::int32_t value) : value_(value) {}
  int Fill(std::int32_t width, std::int32_t height, const PixelRegion& region) const override {
    if (!ImageExtent(&width, &height, region)) return 0;
    const std::int32_t W = region.Width(), H = region.Height();
    const RegionFiller& filler = GetRegionFiller(region.SampleSize());
    // The right strip covers only the image's rows. The band below then takes whole rows, corner
    // included, so no sample is filled twice.
    if (width != W) filler.Fill(value_, region.SubRegion(Rect(0, width, height, W)));
    if (height != H) filler.Fill(value_, region.SubRegion(Rect(height, 0, H, W)));
    return 0;
  }

 private:
  std::int32_t value_;
};

// Mirror images of the image, repeated outward: each pass at most doubles the covered
// width and height.
class ExtendByCopy final : public BorderFill {
 public:
  int Fill(std::int32_t width, std::int32_t height, const PixelRegion& region) const override {
    if (!ImageExtent(&width, &height, region)) return 0;
    const std::int32_t W = region.Width(), H = region.Height();
    const OrientedCopier& copier = GetOrientedCopier(region.SampleSize());
    std::int32_t w = width, h = height;
    while (w != W || h != H) {
      if (w != W) {
        // A mirror can copy at most what is already covered. For example, with width 3 and W 10, n
        // is 3 (w becomes 6) and then 4 (w becomes 10). Since w starts above 0, n is at least 1
        // and the loop ends.
        const std::int32_t n = W - w < w ? W - w : w;
        if (int status = copier.Run(region.SubRegion(Rect(0, w - n, h, w)), RowsFromTopRight,
                                    region.SubRegion(Rect(0, w, h, w + n))))
          return status;
        w += n;
      }
      // The vertical pass copies the width reached so far, so the corner beside the right strip
      // also gets filled.
      if (h != H) {
        const std::int32_t n = H - h < h ? H - h : h;
        if (int status = copier.Run(region.SubRegion(Rect(h - n, 0, h, w)), RowsFromBottomLeft,
                                    region.SubRegion(Rect(h, 0, h + n, w))))
          return status;
        h += n;
      }
    }
    return 0;
  }
};

// The last column carried outward through [1 2 1] smoothing column by column, then the
// last row row by row.
class ExtendSmoothed final : public BorderFill {
 public:
  int Fill(std::int32_t width, std::int32_t height, const PixelRegion& region) const override {
    if (!ImageExtent(&width, &height, region)) return 0;
    const std::int32_t W = region.Width(), H = region.Height();
    const LineSmoother& smoother = GetLineSmoother(region.SampleSize());
    for (std::uint16_t ch = 0; ch < region.channelCount; ++ch) {
      // Image row 0 is the top row also in a bottom-up buffer.
      const ChannelRows rows = RowsOfChannel(region, ch);
      // A channel without rows is skipped, not treated as an error.
      if (!rows.first) continue;
      auto at = [&rows](std::int32_t x, std::int32_t y) { return rows.Row(y) + x * rows.sampleStep; };
      // Each new column is smoothed from the one before it, over the image's rows only; rowStep is
      // the stride along a column.
      for (std::int32_t x = width; x < W; ++x)
        smoother.Run(at(x - 1, 0), at(x, 0), height, static_cast<std::int32_t>(rows.rowStep));
      // The columns are already extended, so each new row spans the full width W.
      for (std::int32_t y = height; y < H; ++y) smoother.Run(at(0, y - 1), at(0, y), W, region.pixelStep);
    }
    return 0;
  }
};

}  // namespace

const BorderFill* GetBorderFill(BorderFillMode mode) {
  static const ExtendByCopy extendByCopy;
  static const ConstantFill fillZero(0), fill128(128), fill255(255);
  static const ExtendSmoothed extendSmoothed;
  switch (mode) {
    case BorderExtendByCopy: return &extendByCopy;
    case BorderFill128: return &fill128;
    case BorderFill255: return &fill255;
    case BorderExtendSmoothed: return &extendSmoothed;
    // Covers BorderFillZero and every mode above 4.
    default: return &fillZero;
  }
}

}  // namespace ov
