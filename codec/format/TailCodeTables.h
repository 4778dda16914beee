// The two fixed codes of the lossless tail: the 70-symbol run/magnitude code of the
// level-by-level tail and the 256-symbol code of the 2 x 2 blocks of the block tail.
#pragma once

#include <cstdint>

namespace ov {

constexpr std::uint32_t kTailCodeMaxLength = 16;
constexpr std::uint32_t kTailCodeSymbols = 70;
extern const std::uint8_t kTailCodeCounts[kTailCodeMaxLength + 1];
extern const std::uint8_t kTailCodeSymbolsInOrder[kTailCodeSymbols];

constexpr std::uint32_t kBlockCodeMaxLength = 11;
constexpr std::uint32_t kBlockCodeSymbols = 256;
extern const std::uint8_t kBlockCodeCounts[kBlockCodeMaxLength + 1];
extern const std::uint8_t kBlockCodeSymbolsInOrder[kBlockCodeSymbols];

}  // namespace ov
