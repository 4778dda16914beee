#include "compressor/planes/FirstBlockLevel.h"

#include <cstdint>

#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/interface/LibraryTables.h"
#include "compressor/model/RangeTree.h"

namespace ov::fxenc {

void MoveFirstBlockToItsLevel(const ImageCodingRecord& record, Region& region) {
  const std::int32_t* quantiser = Tables().LevelQuantiser(record.largestBlockLog2);
  const std::uint32_t side = record.largestBlock;
  for (std::uint32_t c = 0; c < record.channelCount && c < kMaxChannels; ++c) {
    region.firstBlockSide[c] = 0;
    const std::uint32_t stride = region.channel[c].paddedWidth;
    const std::uint8_t* range = region.planes[c][0];
    if (!range || side == 0 || side > stride || side > region.channel[c].paddedHeight) continue;
    std::uint32_t sum = 0;
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x) sum += range[std::size_t{y} * stride + x];
    // The whole mean, as the tree keeps it.
    const std::int32_t mean = static_cast<std::int32_t>(sum / (side * side));
    const std::int32_t shift = QuantisedLevel(quantiser, kFirstPrediction, mean) - mean;
    if (shift == 0) continue;
    for (std::uint8_t* plane : region.planes[c]) {
      if (!plane) continue;
      for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
          std::uint8_t& v = plane[std::size_t{y} * stride + x];
          const std::int32_t moved = v + shift;
          v = static_cast<std::uint8_t>(moved < 0 ? 0 : (moved > 255 ? 255 : moved));
        }
    }
    region.firstBlockSide[c] = side;
  }
}

}  // namespace ov::fxenc
