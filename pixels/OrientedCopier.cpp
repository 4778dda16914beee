/*
 * Copies a source region into a target along the walk of one of eight orientations. Run builds an
 * oriented StrideWalker for the source and a plain one for the target. It then moves each channel
 * group either a whole line at a time, when both walks have the same line shape, or one sample at
 * a time. RunFitted trims both regions to the part they share and then calls Run.
 * GetOrientedCopier hands out static copiers for sample sizes 1, 2 and 4, plus a do-nothing one.
 */
#include "pixels/OrientedCopier.h"

#include <cstring>

#include "pixels/SampleMoves.h"
#include "pixels/SampleSizeFamily.h"

namespace ov {
namespace {

// Walks both sides sample by sample when their line shapes differ; stops at the shorter walk.
void MoveAlongWalks(std::size_t unit, std::uint8_t* from, const StrideWalker& ws, std::uint8_t* to,
                    const StrideWalker& wt, std::int64_t count) {
  // si and ti count each side's position within its current line. When a side reaches its own
  // innerCount, its pointer jumps by outerSkip to the start of its next line, so the two sides can
  // wrap at different points.
  std::int32_t si = 0, ti = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    std::memcpy(to, from, unit);
    from += ws.innerStep;
    to += wt.innerStep;
    if (++si == ws.innerCount) si = 0, from += ws.outerSkip;
    if (++ti == wt.innerCount) ti = 0, to += wt.outerSkip;
  }
}

class NullOrientedCopier final : public OrientedCopier {
 public:
  NullOrientedCopier() : OrientedCopier(0) {}
  int Run(const PixelRegion&, std::int32_t, const PixelRegion&) const override { return 0; }
  int RunFitted(const PixelRegion&, std::int32_t, const PixelRegion&) const override { return 0; }
};

}  // namespace

int OrientedCopier::Run(const PixelRegion& source, std::int32_t o, const PixelRegion& target) const {
  // An orientation outside 0..7 copies nothing and still returns 0.
  if (o < 0 || o > 7) return 0;
  StrideWalker ws, wt;
  ws.SetOriented(source.Width(), source.Height(), source.pixelStep, source.rowStride, source.bottomUp, o);
  wt.Set(target.Width(), target.Height(), target.pixelStep, target.rowStride, target.bottomUp);
  // The source walk sets the count; the target walk must never run past its own rows.
  const std::int64_t count = ws.SampleCount() < wt.SampleCount() ? ws.SampleCount() : wt.SampleCount();
  const std::uint16_t n = source.channelCount < target.channelCount ? source.channelCount : target.channelCount;
  // An empty walk on either side, or no shared channel, ends the copy with 0.
  if (count == 0 || n == 0) return 0;

  const CopyGroups groups = GroupsOfCopy(source, target, n, sampleSize_);
  const bool sameShape = ws.innerCount == wt.innerCount && ws.outerCount == wt.outerCount;
  // Channels are copied as the groups GroupsOfCopy gives, each moved in units of unitBytes.
  for (std::uint16_t c = 0; c < groups.count; ++c) {
    std::uint8_t* from = source.ChannelOrigin(c);
    std::uint8_t* to = target.ChannelOrigin(c);
    // A group with no origin on either side is skipped, and the other groups are still copied.
    if (!from || !to) continue;
    // With equal shapes, MoveUnits moves ws.innerCount units per line for ws.outerCount lines, and
    // each side uses its own stride.
    if (sameShape) {
      MoveUnits(groups.unitBytes, LineWalk{from + ws.start, ws.innerStep, ws.LineStride()},
                LineWalk{to + wt.start, wt.innerStep, wt.LineStride()}, ws.innerCount, ws.outerCount);
    } else {
      MoveAlongWalks(groups.unitBytes, from + ws.start, ws, to + wt.start, wt, count);
    }
  }
  return 0;
}

int OrientedCopier::RunFitted(const PixelRegion& source, std::int32_t o, const PixelRegion& target) const {
  const std::uint16_t n = source.channelCount < target.channelCount ? source.channelCount : target.channelCount;
  auto smaller = [](std::int32_t a, std::int32_t b) { return a < b ? a : b; };
  if (o < 4) {
    const std::int32_t w = smaller(source.Width(), target.Width());
    const std::int32_t h = smaller(source.Height(), target.Height());
    return Run(PixelRegion::AlignedForOrientation(source, w, h, n, o), o,
               PixelRegion::AlignedForOrientation(target, w, h, n, 0));
  }
  // Orientations 4..7 swap the axes. With a 100×40 source and a 50×200 target, g = min(40, 50) =
  // 40 and k = min(100, 200) = 100. The source stays 100×40, and the target is trimmed to 40×100.
  const std::int32_t g = smaller(source.Height(), target.Width());
  const std::int32_t k = smaller(source.Width(), target.Height());
  return Run(PixelRegion::AlignedForOrientation(source, k, g, n, o), o,
             PixelRegion::AlignedForOrientation(target, g, k, n, 0));
}

const OrientedCopier& GetOrientedCopier(std::uint32_t sampleSize) {
  static const OrientedCopier one(1), two(2), four(4);
  static const NullOrientedCopier none;
  // none is the last choice handed to PickBySampleSize, and its Run and RunFitted return 0 without
  // copying.
  return *PickBySampleSize<const OrientedCopier*>(sampleSize, &one, &two, &four, &none);
}

}  // namespace ov
