/*
 * Gives pixel operations their defaults: a Setup that succeeds without doing anything, a RunFitted
 * that trims source and target to a common size and channel count, and the shared null operation,
 * made on first use.
 */
#include "pixels/PixelOperation.h"

namespace ov {

int PixelOperation::Setup(const Rect&, const Rect&) { return 0; }

int PixelOperation::RunFitted(const PixelRegion& source, const PixelRegion& target) {
  const std::uint16_t n = source.channelCount < target.channelCount ? source.channelCount : target.channelCount;
  const std::int32_t w = source.Width() < target.Width() ? source.Width() : target.Width();
  const std::int32_t h = source.Height() < target.Height() ? source.Height() : target.Height();

  PixelRegion fittedSource = source;
  // An empty source, or one that already has the common shape, is passed on as it is; otherwise
  // its first n channels are kept.
  if (!source.IsEmpty() && !(source.Width() == w && source.Height() == h && source.channelCount == n))
    fittedSource = source.SubRegionChannels(Rect(0, 0, h, w), n, IdentityChannelList);

  return Run(fittedSource, PixelRegion::Resized(target, w, h, n));
}

NullPixelOperation* NullPixelOperation::Instance() {
  static NullPixelOperation instance;
  return &instance;
}

}  // namespace ov
