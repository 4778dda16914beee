#include "compressor/driver/CodingWays.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "compressor/Fxenc32.h"
#include "compressor/interface/CompressorContext.h"
#include "platform/fxdec32/FifReconstruction.h"
#include "platform/fxdec32/FifSectionReader.h"
#include "platform/fxdec32/FifStreamHeader.h"

namespace ov::fxenc {

CodingWays WaysToTry(const Region& region, const FirstBlockPlan& plan, std::uint32_t channels) {
  CodingWays ways;
  const std::uint32_t side = region.width < region.height ? region.width : region.height;
  if (side >= kSmallSide) {
    ways.way[ways.count++] = CodingWay{FirstBlockLevels::kShifted, false};
    return ways;
  }
  const bool cramped = side < kCrampedSide;
  const FirstBlockLevels fewest = cramped ? FirstBlockLevels::kNone : FirstBlockLevels::kFlat;
  bool open = false;  // a block the fewest leave off its level
  for (std::uint32_t c = 0; c < channels && c < kMaxChannels; ++c)
    open = open || (plan.Shifted(c) && (cramped || !plan.FlatAndShifted(c)));
  for (const bool wholePlane : {false, true}) {
    if (wholePlane && !cramped) break;
    if (open) ways.way[ways.count++] = CodingWay{FirstBlockLevels::kShifted, wholePlane};
    ways.way[ways.count++] = CodingWay{fewest, wholePlane};
  }
  return ways;
}

void SetUpWay(Region& region, const FirstBlockPlan& plan, const CodingWay& way, std::uint32_t channels,
              const std::uint8_t* const* pristine) {
  for (std::uint32_t c = 0; c < channels && c < kMaxChannels; ++c) {
    if (pristine)
      for (std::uint8_t* plane : region.planes[c])
        if (plane) std::memcpy(plane, pristine[c], region.channel[c].planeBytes);
    if ((way.levels == FirstBlockLevels::kShifted && plan.Shifted(c)) ||
        (way.levels == FirstBlockLevels::kFlat && plan.FlatAndShifted(c)))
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
  if (fxdec::ParseFifHeader(stream, length, &header) != kFxdOk ||
      fxdec::ReadLevelEntries(header, stream, fxdec::kLevels, &entries) != kFxdOk ||
      fxdec::ReadRegionCodes(header, stream, entries, 0, fxdec::kLevels, &codes) != kFxdOk ||
      fxdec::ReconstructRegion(header, entries, codes, planes) != kFxdOk)
    return FXENC_UNSUPPORTED_LAYOUT;
  const ImageCodingRecord& record = context.run.record;
  const ChannelGeometry& g = region.channel[0];
  const std::uint32_t stride = codes.rect.width;
  for (std::uint32_t c = 0; c < record.channelCount; ++c)
    if (stride < g.actualWidth || planes[c].size() < std::size_t{stride} * g.actualHeight)
      return FXENC_UNSUPPORTED_LAYOUT;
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
      const std::uint8_t* row = first + std::size_t{record.rowOrder == 2 ? y : g.actualHeight - 1 - y} * record.stride;
      for (std::uint32_t x = 0; x < g.actualWidth; ++x) {
        const std::size_t at = std::size_t{y} * stride + x;
        std::uint8_t r, gr, b;
        fxdec::EuvToRgb(planes[0][at], planes[1][at], planes[2][at], &r, &gr, &b);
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
