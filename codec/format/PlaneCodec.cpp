/*
 * Default getters copy the pass counts and pass sizes left by the last Encode, stopping at
 * channelCount and at the array bounds.
 */
#include "codec/format/PlaneCodec.h"

namespace ov {

std::int32_t PlaneCodec::GetPassCounts(std::uint32_t* out) {
  for (std::uint16_t c = 0; c < channelCount && c < kMaxCodecChannels; ++c) out[c] = passCount[c];
  return 0;
}

std::int32_t PlaneCodec::GetPassBytes(std::uint32_t** out) {
  for (std::uint16_t c = 0; c < channelCount && c < kMaxCodecChannels; ++c)
    for (std::uint32_t j = 0; j < passCount[c] && j < kMaxPasses; ++j) out[c][j] = passBytes[c][j];
  return 0;
}

}  // namespace ov
