#include "scaling/DoublingScaler.h"

namespace ov {

Rect DoublingScaler::HalfOf(const Rect& targetRect) {
  const std::int64_t w = targetRect.Width(), h = targetRect.Height();
  return Rect(0, 0, static_cast<std::int32_t>((h + 1) / 2), static_cast<std::int32_t>((w + 1) / 2));
}

int DoublingScaler::Setup(const Rect& sourceRect, const Rect& targetRect) {
  const Rect half = HalfOf(targetRect);
  scratch.SetDepth(scratchDepth_);
  // A source of at least half the target runs one level, straight into the target.
  if (half.Width() > sourceRect.Width() || half.Height() > sourceRect.Height()) return scratch.Reserve(half);
  return 0;
}

int DoublingScaler::ScaleLevels(const PixelRegion& source, const PixelRegion& target, std::int16_t levels) {
  const Rect half = HalfOf(target.rect);
  if (levels > 1) {
    scratch.SetDepth(source.store ? source.store->depthBits : scratchDepth_);
    if (int status = scratch.Reserve(half)) return status;
  }
  const std::int32_t sw = source.Width(), sh = source.Height();
  for (std::uint16_t c = 0; c < source.channelCount; ++c) {
    const std::uint16_t index[1] = {c};
    PixelRegion s, d, S;
    s.SelectChannels(source, 1, index);
    d.SelectChannels(target, 1, index);
    if (levels > 1) S.SetOverStore(half, &scratch);
    // Level e lands in the target exactly when levels - e is odd: always the last one.
    for (std::int16_t e = 0; e < levels; ++e) {
      const std::int32_t we = sw << e, he = sh << e;
      const bool intoTarget = (levels - e) % 2 == 1;
      const PixelRegion& from = e == 0 ? s : intoTarget ? S : d;
      const PixelRegion input = PixelRegion::Resized(from, we, he, 1);
      const PixelRegion output = PixelRegion::Resized(intoTarget ? d : S, 2 * we, 2 * he, 1);
      if (int status = DoubleLevel(input, output)) return status;
    }
  }
  return 0;
}

}  // namespace ov
