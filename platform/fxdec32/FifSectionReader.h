// Reads the code sections of a FIF stream: the level entry tables of the shared groups and
// each region's groups, level by level, into cells. Every read stays inside the group that
// the offset table gives it; a group that ends early, or a value its level cannot hold,
// makes the stream damaged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fxdec32/FifRegionCodes.h"

namespace ov::fxdec {

// The number of levels whose every byte lies in the first size bytes (0 to 5).
std::uint32_t LevelsPresent(const FifStreamHeader& header, std::size_t size);

// The entry tables of levels 1 .. levels - 1 (split levels li 0 .. levels - 2): 0 or
// kFxdDamaged.
FxdStatus ReadLevelEntries(const FifStreamHeader& header, const std::uint8_t* data, std::uint32_t levels,
                           LevelEntries* entries);

// The bytes of the cells that ReadRegionCodes sizes for a region of rect's size.
std::uint64_t RegionCodesBytes(const RegionRect& rect, std::uint32_t channels, std::uint32_t levels);

// Region i's groups of levels 0 .. levels - 1 (the bytes must be present): 0, kFxdDamaged,
// or kFxdIncomplete for levels 0. The cells are sized only once the region's coarsest
// group has shown it holds enough bits for a region of that size.
FxdStatus ReadRegionCodes(const FifStreamHeader& header, const std::uint8_t* data, const LevelEntries& entries,
                          std::uint32_t region, std::uint32_t levels, RegionCodes* codes);

}  // namespace ov::fxdec
