// The stream the decoder's tests share: a 70 x 50 colour picture, compressed once.
#pragma once

#include <cstdint>
#include <vector>

namespace ov::fxdec::testing {

inline constexpr std::uint32_t kStreamWidth = 70, kStreamHeight = 50;

const std::vector<std::uint8_t>& ColourStream();

}  // namespace ov::fxdec::testing
