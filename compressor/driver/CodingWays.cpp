/*
 * Lists the ways a region can be coded, sets a region up for one way, and measures how far a way's
 * final code lies from the picture. WaysToTry picks the ways from the region's shorter side and
 * its first-block plan. Before each way is coded, SetUpWay resets the planes from the pristine
 * copies and moves each channel's first block. RebuildError decodes the resulting stream through
 * the reader's own steps and sums the squared error. WayChoice takes each way's status and error
 * in order and keeps the nearest.
 */
#include "compressor/driver/CodingWays.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "compressor/Fxenc32.h"
#include "compressor/driver/ReferenceDecoder.h"
#include "compressor/interface/CompressorContext.h"
#include "platform/fxdec32/FifReconstruction.h"
#include "platform/fxdec32/FifSectionReader.h"
#include "platform/fxdec32/FifStreamHeader.h"

namespace ov::fxenc {
namespace {

std::uint32_t ShortSide(const Region& region) { return region.width < region.height ? region.width : region.height; }

// Whether the ways that keep the flat first blocks at their level keep the channel's: a
// flat block off its mean, in a cramped region only where the region holds one value.
bool HeldAtLevel(const FirstBlockPlan& plan, std::uint32_t channel, bool cramped) {
  return plan.FlatAndShifted(channel) && (!cramped || plan.constantRegion[channel]);
}

}  // namespace

CodingWays WaysToTry(const Region& region, const FirstBlockPlan& plan, std::uint32_t channels) {
  CodingWays ways;
  const std::uint32_t side = ShortSide(region);
  // A region with both sides of 128 or more gets only the kShifted way, with domains from the
  // covered part.
  if (side >= kSmallSide) {
    ways.way[ways.count++] = CodingWay{FirstBlockLevels::kShifted, false};
    return ways;
  }
  const bool cramped = side < kCrampedSide;
  // kShifted differs from kFlat only when some channel is off its mean but kFlat leaves it off its
  // level; without such a channel the kShifted way would repeat kFlat, so it is left out.
  bool open = false;  // a block the flat way leaves off its level
  for (std::uint32_t c = 0; c < channels && c < kMaxChannels; ++c)
    open = open || (plan.Shifted(c) && !HeldAtLevel(plan, c, cramped));
  for (const bool wholePlane : {false, true}) {
    // Only cramped regions get the whole-plane pass. Each pass adds at most two ways, so a cramped
    // region with an open block fills all four slots of way[4]. A 100-pixel side gives at most two
    // ways.
    if (wholePlane && !cramped) break;
    if (open) ways.way[ways.count++] = CodingWay{FirstBlockLevels::kShifted, wholePlane};
    ways.way[ways.count++] = CodingWay{FirstBlockLevels::kFlat, wholePlane};
  }
  return ways;
}

bool WayChoice::Offer(std::uint32_t way, std::int32_t status, std::uint64_t error) {
  // An unsupported layout is neither kept nor a failure, so a later way can still win. Once a
  // failure has ended the choice, every later offer is refused.
  if (Ended() || status == FXENC_UNSUPPORTED_LAYOUT) return false;
  if (status != FXENC_OK) {
    failure_ = status;
    return false;
  }
  // The first coded way is kept whatever its error. After that, only a strictly smaller error
  // replaces it, so a tie keeps the earlier way.
  if (any_ && error >= best_) return false;
  any_ = true;
  kept_ = way;
  best_ = error;
  return true;
}

std::int32_t WayChoice::Status() const {
  if (Ended()) return failure_;
  return any_ ? FXENC_OK : FXENC_UNSUPPORTED_LAYOUT;
}

void SetUpWay(Region& region, const FirstBlockPlan& plan, const CodingWay& way, std::uint32_t channels,
              const std::uint8_t* const* pristine) {
  const bool cramped = ShortSide(region) < kCrampedSide;
  for (std::uint32_t c = 0; c < channels && c < kMaxChannels; ++c) {
    // Restoring every plane copy from the pristine planes undoes the block moves of a previously
    // tried way. Without pristine planes, the moves apply to the planes as they stand.
    if (pristine)
      for (std::uint8_t* plane : region.planes[c])
        if (plane) std::memcpy(plane, pristine[c], region.channel[c].planeBytes);
    // This condition mirrors the way's definition: kShifted moves every shifted block, while kFlat
    // moves only blocks that HeldAtLevel accepts.
    if ((way.levels == FirstBlockLevels::kShifted && plan.Shifted(c)) ||
        (way.levels == FirstBlockLevels::kFlat && HeldAtLevel(plan, c, cramped)))
      MoveFirstBlockToItsLevel(plan, region, c);
    else
      MoveFirstDomainBlock(plan, region, c);
  }
  region.wholePlaneDomains = way.wholePlane;
}

std::int32_t RebuildError(const CompressorContext& context, const Region& region, const std::uint8_t* stream,
                          std::uint32_t length, const std::uint8_t* const* pristine, std::uint64_t* error) {
  fxdec::FifStreamHeader header;
  fxdec::LevelEntries entries;
  fxdec::RegionCodes codes;
  std::vector<std::uint8_t> planes[3];
  FxdStatus read = fxdec::ParseFifHeader(stream, length, &header);
  if (read == kFxdOk) read = fxdec::ReadLevelEntries(header, stream, fxdec::kLevels, &entries);
  if (read == kFxdOk) read = fxdec::ReadRegionCodes(header, stream, entries, 0, fxdec::kLevels, &codes);
  if (read == kFxdOk) read = fxdec::ReconstructRegion(header, entries, codes, planes);
  // On any read failure the reader's status is returned and *error is left unwritten.
  if (read != kFxdOk) return DecoderStatus(read);
  const ImageCodingRecord& record = context.run.record;
  const ChannelGeometry& g = region.channel[0];
  const std::uint32_t stride = codes.rect.width;
  // The rebuilt rows are codes.rect.width apart. Each channel must cover the region's actual area
  // before the loops index it.
  for (std::uint32_t c = 0; c < record.channelCount; ++c)
    if (stride < g.actualWidth || planes[c].size() < std::size_t{stride} * g.actualHeight)
      return DecoderStatus(kFxdDamaged);
  std::uint64_t sum = 0;
  auto add = [&sum](std::int32_t a, std::int32_t b) {
    const std::int64_t e = a - b;
    sum += static_cast<std::uint64_t>(e * e);
  };
  if (record.channelCount == 1) {
    for (std::uint32_t y = 0; y < g.actualHeight; ++y)
      for (std::uint32_t x = 0; x < g.actualWidth; ++x)
        add(planes[0][std::size_t{y} * stride + x], pristine[0][std::size_t{y} * g.paddedWidth + x]);
  } else {
    // The caller's rows of the region, in the record's row order (2: the first is the top).
    const std::uint8_t* first = context.imageBuffer + region.bufferOffset + record.firstComponentOffset;
    for (std::uint32_t y = 0; y < g.actualHeight; ++y) {
      // For any row order other than 2, buffer rows are walked bottom-up, so y still counts from
      // the top.
      const std::uint8_t* row = first + std::size_t{record.rowOrder == 2 ? y : g.actualHeight - 1 - y} * record.stride;
      for (std::uint32_t x = 0; x < g.actualWidth; ++x) {
        const std::size_t at = std::size_t{y} * stride + x;
        std::uint8_t r, gr, b;
        fxdec::EuvToRgb(planes[0][at], planes[1][at], planes[2][at], &r, &gr, &b);
        // The caller's pixels are three bytes each in blue, green, red order, so b is compared
        // with the first byte.
        add(b, row[3 * x]);
        add(gr, row[3 * x + 1]);
        add(r, row[3 * x + 2]);
      }
    }
  }
  *error = sum;
  return FXENC_OK;
}

}  // namespace ov::fxenc
