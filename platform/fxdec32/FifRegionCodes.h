// What the sections of one region say, level by level: for every channel a grid of cells
// per level index (li 0 = 16x16 blocks .. 4 = single pixels), each a block position with
// its split-map state, its mean and, where a block is coded there, its transform. The
// section reader fills it from the stream; the reconstruction builds the planes from it.
#pragma once

#include <cstdint>
#include <vector>

#include "compressor/stream/LevelEntryTable.h"
#include "platform/fxdec32/FifStreamHeader.h"

namespace ov::fxdec {

enum CellState : std::uint8_t {
  kCellUnread = 0,  // beyond the levels read (or not reached yet)
  kCellCovered,     // inside a larger coded block
  kCellSplit,       // the block is split into four of the next level
  kCellCoded,       // a block coded here by an entry of the level
};

struct Cell {
  std::uint8_t state = kCellUnread;
  std::uint8_t ordinal = 0;   // 1.. among the level's entries serving the channel
  std::uint8_t isometry = 0;  // as read (before the entry's base is added)
  std::uint8_t contrast = 0;  // as read (before the entry's minimum is added)
  std::uint8_t hasMean = 0;   // a mean was read at this position
  std::uint8_t mean = 0;      // the mean of the block whose top-left corner is here
  std::int16_t meanCode = 0;  // as read: the quantised difference, or the mean itself
  std::uint32_t address = 0;  // local candidate code, or domain index
};

// The cells of levels 0 .. levels - 1 of a region of rect's size, a channel: each level
// doubles the top blocks' 16-pixel grid both ways.
inline std::uint64_t CellsThroughLevel(const RegionRect& rect, std::uint32_t levels) {
  std::uint64_t cells = 0;
  for (std::uint32_t li = 0; li < levels; ++li)
    cells += (std::uint64_t{rect.width / 16} << li) * (std::uint64_t{rect.height / 16} << li);
  return cells;
}

struct ChannelCells {
  std::uint32_t across[kLevels] = {}, down[kLevels] = {};
  std::vector<Cell> level[kLevels];
  Cell& At(std::uint32_t li, std::uint32_t cx, std::uint32_t cy) { return level[li][std::size_t{cy} * across[li] + cx]; }
  const Cell& At(std::uint32_t li, std::uint32_t cx, std::uint32_t cy) const {
    return level[li][std::size_t{cy} * across[li] + cx];
  }
};

// The entries of each split level (li 0..3) as the stream's entry tables list them.
struct LevelEntries {
  std::vector<fif::LevelEntry> level[4];
  // The ordinal-th (1-based) entry of level li serving the channel; null when none.
  const fif::LevelEntry* Serving(std::uint32_t li, std::uint32_t channel, std::uint32_t ordinal) const;
  std::uint32_t CountServing(std::uint32_t li, std::uint32_t channel) const;
};

struct RegionCodes {
  RegionRect rect;
  std::uint32_t channels = 0;
  std::uint32_t levels = 0;  // levels read: means down to li = levels - 1, splits and transforms above
  ChannelCells cells[3];
};

}  // namespace ov::fxdec
