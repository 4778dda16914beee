/*
 * Feeds the gray levels of a region into the palette builder's quantizer tree, one channel after
 * another. The switch on sourceFormat picks the stored sample type and the Level function that
 * brings each sample to the level inserted, so every format reaches the tree through the same
 * walk.
 */
#include "pixels/GrayPaletteBuilder.h"

#include "pixels/ChannelWalk.h"
#include "pixels/SampleArithmetic.h"

namespace ov {

namespace {

template <class T, std::int32_t (*Level)(std::int32_t)>
int AddChannels(QuantizerTree<GrayTreeTraits>& tree, const PixelRegion& region) {
  for (std::uint16_t c = 0; c < region.channelCount; ++c) {
    const int status = ForEachPixel<1>(
        region, sizeof(T), [&](const std::uint8_t* const* at) { return tree.Insert(Level(LoadSample<T>(at[0]))); },
        &c);
    // The first nonzero status from Insert stops the walk, and the channels after it are not
    // visited.
    if (status) return status;
  }
  return 0;
}

}  // namespace

int GrayPaletteBuilder::AddPixels(const PixelRegion& region) {
  switch (sourceFormat) {
    case 0: return AddChannels<std::uint8_t, SameLevel>(tree, region);
    case 2: return AddChannels<std::int16_t, ClampToByte>(tree, region);
    case 4: return AddChannels<std::uint16_t, GrayLevel12>(tree, region);
    case 5: return AddChannels<std::uint16_t, Narrow16To8>(tree, region);
    // Any other sourceFormat inserts nothing and still reports success.
    default: return 0;
  }
}

}  // namespace ov
