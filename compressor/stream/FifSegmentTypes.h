// The type bytes of the FIF header's segments, which the header writer puts down and the
// decoder's header parser walks.
#pragma once

#include <cstdint>

namespace ov::fif {

constexpr std::uint8_t kSegmentC0 = 0xC0;           // a fixed two-byte payload
constexpr std::uint8_t kSegmentColours = 0x31;      // the caller's colour table
constexpr std::uint8_t kSegmentInformation = 0xFF;  // the picture's size
constexpr std::uint8_t kSegmentOffsets = 3;         // the regions' offset table

}  // namespace ov::fif
