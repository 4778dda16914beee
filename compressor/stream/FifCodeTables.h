// The static prefix codes of the FIF stream's final-pass sections, shared by the writer
// (fxenc32) and the reader (fxdec32): the quad-symbol codes of the split maps, one table
// per tree level 1 (2x2) to 4 (16x16), and the three families of block-mean codes.
//
// Every code word is given in writing order: it goes to the bit writer with its length,
// so its lowest bit is written first, and each table is a complete prefix code when read
// that way. The tables of tree levels 3 and 2 and the mean families are ours to choose;
// compressor/tools/OpenTableGenerator.cpp builds them (see the note in
// FifCodeTables.cpp on regenerating) and they are frozen there as data.
#pragma once

#include <cstdint>

namespace ov::fif {

struct CodeWord {
  std::uint16_t word;   // in writing order, lowest bit first
  std::uint8_t length;  // 0: the symbol has no code
};

// A quad symbol packs four split-map values of two bits, the first value lowest. Tree
// levels 4 and 1 code only symbols whose four values are 0 or 1; levels 3 and 2 code all.
inline constexpr std::uint32_t kQuadSymbols = 256;
const CodeWord* QuadSymbolCodes(std::uint32_t treeLevel);  // 1..4; null otherwise

// Mean codes, indexed by d + 255 for a quantised mean difference d in -255..255; only the
// values the family's quantiser produces have a code. Family 1 serves the coarse
// quantiser (1x1 and 2x2 blocks), families 2 and 3 the fine one. The code of -d is the
// code of d with its last written bit set.
inline constexpr std::uint32_t kMeanSymbols = 511;
const CodeWord* MeanCodes(std::uint32_t family);  // 1..3; null otherwise

// The family of a channel's mean section of a slot level (0 = 1x1 .. 4 = 16x16).
inline std::uint32_t MeanFamily(std::uint32_t channel, std::uint32_t slotLevel) {
  if (slotLevel <= 1) return 1;
  return channel == 0 || slotLevel == 2 ? 2 : 3;
}

// FNV-1a over every word (low byte, high byte) and length of the tables, quad tables of
// tree levels 4 to 1 first, then mean families 1 to 3.
inline std::uint32_t ChecksumOfTables(const CodeWord* const quad[4], const CodeWord* const mean[3]) {
  std::uint32_t h = 2166136261u;
  auto add = [&h](std::uint32_t byte) { h = (h ^ byte) * 16777619u; };
  for (int t = 0; t < 4; ++t)
    for (std::uint32_t s = 0; s < kQuadSymbols; ++s) add(quad[t][s].word & 0xFF), add(quad[t][s].word >> 8), add(quad[t][s].length);
  for (int t = 0; t < 3; ++t)
    for (std::uint32_t s = 0; s < kMeanSymbols; ++s) add(mean[t][s].word & 0xFF), add(mean[t][s].word >> 8), add(mean[t][s].length);
  return h;
}
// The checksum of the frozen tables, and the value they were generated with.
std::uint32_t CodeTablesChecksum();
extern const std::uint32_t kFrozenCodeTablesChecksum;

}  // namespace ov::fif
