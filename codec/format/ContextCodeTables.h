// The 81 position codes of the zerotree coder, one per context (depth of the previous
// position and its sibling pattern): fixed data of the format, canonical codes over the
// 238 position symbols. Generated from measured statistics by
// codec/format/tools/GenerateContextTables.cpp (see ContextTables.md there).
#pragma once

#include <cstdint>

namespace ov {

constexpr std::uint32_t kContextCodeCount = 81;
constexpr std::uint32_t kPositionSymbolCount = 238;

extern const std::uint32_t kContextMaxCodeLength[kContextCodeCount];
// Row j: entry l (1..16) is the number of codes of length l; entry 0 is 0.
extern const std::uint8_t kContextCodeCounts[kContextCodeCount][17];
// Row j: the 238 symbols in order of increasing code length.
extern const std::uint8_t kContextSymbolsInOrder[kContextCodeCount][kPositionSymbolCount];

}  // namespace ov
