#include "pixels/BlockCopier.h"

#include "pixels/SampleMoves.h"
#include "pixels/SampleSizeFamily.h"

namespace ov {
namespace {

class BlockCopier final : public PixelOperation {
 public:
  explicit BlockCopier(std::uint16_t sampleSize) : sampleSize_(sampleSize) {}

  int Run(const PixelRegion& source, const PixelRegion& target) override {
    // Regions of matching size are the contract; the smaller extent keeps a mismatch in bounds.
    const std::int32_t w = source.Width() < target.Width() ? source.Width() : target.Width();
    const std::int32_t h = source.Height() < target.Height() ? source.Height() : target.Height();
    const std::uint16_t n = source.channelCount < target.channelCount ? source.channelCount : target.channelCount;
    if (w <= 0 || h <= 0 || n == 0) return 0;
    // Both sides move samples of this size: a smaller one would be read or written past its end.
    if (source.SampleSize() != sampleSize_ || target.SampleSize() != sampleSize_) return kUnsupportedRegion;
    StrideWalker ws, wt;
    ws.Set(w, h, source.pixelStep, source.rowStride, source.bottomUp);
    wt.Set(w, h, target.pixelStep, target.rowStride, target.bottomUp);

    // Interleaved pixels that line up on both sides move as whole units.
    const CopyGroups groups = GroupsOfCopy(source, target, n, sampleSize_);
    for (std::uint16_t c = 0; c < groups.count; ++c) {
      std::uint8_t* from = source.ChannelOrigin(c);
      std::uint8_t* to = target.ChannelOrigin(c);
      if (!from || !to) continue;
      MoveUnits(groups.unitBytes, LineWalk{from + ws.start, ws.innerStep, ws.LineStride()},
                LineWalk{to + wt.start, wt.innerStep, wt.LineStride()}, w, h);
    }
    return 0;
  }

 private:
  std::uint16_t sampleSize_;
};

}  // namespace

PixelOperation* GetBlockCopier(std::uint32_t sampleSize) {
  static BlockCopier one(1), two(2), four(4);
  return PickBySampleSize<PixelOperation*>(sampleSize, &one, &two, &four, NullPixelOperation::Instance());
}

}  // namespace ov
