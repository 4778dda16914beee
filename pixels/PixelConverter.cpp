/*
 * Supplies the base converter's defaults: fitting two regions to a shared size before Run, no-op
 * hooks for work buffers and palettes, and the one shared converter for unsupported pairs.
 */
#include "pixels/PixelConverter.h"

namespace ov {

int PixelConverter::RunFitted(const PixelRegion& source, const PixelRegion& target) {
  // Unlike the base RunFitted, this does not bring the channel counts to a common value.
  const std::int32_t w = source.Width() < target.Width() ? source.Width() : target.Width();
  const std::int32_t h = source.Height() < target.Height() ? source.Height() : target.Height();
  return Run(PixelRegion::Resized(source, w, h, source.channelCount),
             PixelRegion::Resized(target, w, h, target.channelCount));
}

int PixelConverter::SetWorkBuffers(const PixelRegion*, const PixelRegion*, const PixelRegion*) { return 0; }

int PixelConverter::SetPalettes(Palette*, Palette*) { return 0; }

namespace {
NullConverter sharedNullConverter;
}  // namespace

NullConverter* NullConverter::Shared() { return &sharedNullConverter; }

}  // namespace ov
