// Rebuilds a region's channel planes from its codes, as the coder's model of them says:
// every block starts at its mean; then, until nothing changes (16 rounds at most), every
// block coded by a domain is predicted from the last round's picture, its domain decimated
// 2x2 and scaled by its contrast scale like the coder's domain images, mapped by its
// isometry and offset by its own mean minus the domain's; then the refinement codes, in
// raster order of their 8x8 positions, copy an already rebuilt block from above or to the
// left, corrected by the difference of means and kept within 1..255.
//
// A stream cut after some level rebuilds what those levels hold: blocks split below the
// last level read take the mean known at their corner.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fxdec32/FifRegionCodes.h"

namespace ov::fxdec {

inline constexpr std::uint32_t kMaxRounds = 16;

// The region's planes, padded size, one per channel (every channel at full resolution):
// 0, or kFxdDamaged when a code points outside the region or names an entry its level
// does not have.
FxdStatus ReconstructRegion(const FifStreamHeader& header, const LevelEntries& entries, RegionCodes& codes,
                            std::vector<std::uint8_t> planes[3]);

// At most the memory that ReconstructRegion holds for a region of rect's size with levels
// read: its planes, and one channel's rebuild at a time (the pictures of two rounds, the
// decimated picture, the lists of blocks to predict and copy).
std::uint64_t ReconstructionBytes(const RegionRect& rect, std::uint32_t channels, std::uint32_t levels);

// E, U, V back to R, G, B: each within 1 of the colour the forward conversion started from.
void EuvToRgb(std::uint32_t e, std::uint32_t u, std::uint32_t v, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b);

}  // namespace ov::fxdec
