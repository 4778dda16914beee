/*
 * Reads the entry tables of the shared groups and each region's groups, level by level, into the
 * cells of RegionCodes. ReadRegionCodes sizes every channel's cell grids, then opens one bounded
 * bit reader per level group and, channel by channel, has RegionReader read the split map of split
 * level l - 1, the means of level l, and then the addresses, isometries and contrast scales of the
 * blocks coded at l - 1. Walk visits a level's positions in the order fif::ForEachPosition gives
 * and hands each cell its parent, so the states Split writes decide which cells Means and
 * Transforms read. The prefix decoders are built once and shared by every reader.
 */
#include "platform/fxdec32/FifSectionReader.h"

#include <algorithm>

#include "compressor/stream/AddressCodeTable.h"
#include "compressor/stream/FifCodeTables.h"
#include "compressor/stream/SectionWalk.h"
#include "platform/fxdec32/PrefixDecoder.h"

namespace ov::fxdec {
namespace {

using fxenc::LsbBitReader;

// Coding mode 16 reads values through prefix decoders; any other accepted mode reads them as
// fixed-width raw fields.
constexpr std::uint32_t kModePrefix = 16;
// Only a lower bound: it lets ReadRegionCodes reject a region too large for its coarsest group
// before any cells are allocated.
constexpr std::uint32_t kSmallestMeanCode = 3;  // bits: no mean is coded shorter
constexpr std::uint32_t kRawMeanBits = 8;

struct Decoders {
  // Filled for indices 1..4 only; index 0 stays default-constructed.
  PrefixDecoder quad[5];  // by tree level 1..4
  PrefixDecoder mean[4];  // by family 1..3
  PrefixDecoder address61, addressX, addressY;
};

const Decoders& Tables() {
  // Built on the first call; the initialisation of a function-local static runs once, even under
  // concurrent first calls.
  static const Decoders decoders = [] {
    Decoders d;
    for (std::uint32_t level = 1; level <= 4; ++level)
      d.quad[level] = PrefixDecoder::FromWords(fif::QuadSymbolCodes(level), fif::kQuadSymbols);
    for (std::uint32_t family = 1; family <= 3; ++family)
      d.mean[family] = PrefixDecoder::FromWords(fif::MeanCodes(family), fif::kMeanSymbols);
    d.address61 = PrefixDecoder::FromWords(fxenc::AddressTable61(), 61);
    d.addressX = PrefixDecoder::FromWords(fxenc::AddressTableX(), 32);
    d.addressY = PrefixDecoder::FromWords(fxenc::AddressTableY(), 32);
    return d;
  }();
  return decoders;
}

// The count of significant bits: 0 gives 0, 3 gives 2, 255 gives 8.
std::uint32_t BitLength(std::uint32_t v) {
  std::uint32_t n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// Split-map values, four to a symbol (the first in the lowest field).
class QuadValues {
 public:
  // Raw values run from 0 to entries, so each takes BitLength(entries) bits: 3 entries give 2
  // bits, and a raw symbol of four values is 8 bits.
  QuadValues(std::uint32_t mode, std::uint32_t entries, std::uint32_t treeLevel)
      : mode_(mode), width_(mode == kModePrefix ? 2 : BitLength(entries)), treeLevel_(treeLevel) {}
  // The next value, or -1 when the bits hold no symbol.
  std::int32_t Next(LsbBitReader& r) {
    // A new symbol is read only once the four values of the last one are used up.
    if (left_ == 0) {
      std::int32_t symbol;
      if (mode_ == kModePrefix) {
        symbol = Tables().quad[treeLevel_].Read(r);
        if (symbol < 0) return -1;
      } else {
        symbol = static_cast<std::int32_t>(r.ReadBits(4 * width_));
      }
      symbol_ = static_cast<std::uint32_t>(symbol);
      left_ = 4;
    }
    // For example, a 2-bit symbol 0b11100100 yields 0, 1, 2, 3 in turn.
    const std::uint32_t value = symbol_ & ((1u << width_) - 1);
    symbol_ >>= width_;
    --left_;
    return static_cast<std::int32_t>(value);
  }

 private:
  std::uint32_t mode_, width_, treeLevel_;
  std::uint32_t symbol_ = 0, left_ = 0;
};

class RegionReader {
 public:
  RegionReader(const FifStreamHeader& h, const LevelEntries& entries, RegionCodes& codes)
      : h_(h), entries_(entries), codes_(codes) {}

  // Value 0 marks a split block and k marks a block coded by the k-th entry serving the channel.
  // Cells under a parent that is not split take no bits, and with no serving entries every
  // reachable cell is split without reading.
  bool Split(LsbBitReader& r, std::uint32_t c, std::uint32_t li) {
    current_ = c;
    const std::uint32_t n = entries_.CountServing(li, c);
    QuadValues values(h_.codingMode, n, 4 - li);
    return Walk(li, [&](Cell& cell, const Cell* parent, std::uint32_t) {
      if (parent && parent->state != kCellSplit) {
        cell.state = kCellCovered;
        return true;
      }
      if (n == 0) {
        cell.state = kCellSplit;
        return true;
      }
      const std::int32_t v = values.Next(r);
      // A raw field can hold more than n; with n = 2 and a 2-bit field, 3 names no entry.
      if (v < 0 || static_cast<std::uint32_t>(v) > n) return false;
      cell.state = v == 0 ? kCellSplit : kCellCoded;
      cell.ordinal = static_cast<std::uint8_t>(v);
      return true;
    });
  }

  // A mean is read only where the level owns the slot and the parent was split, so Split of the
  // level above has to run first.
  bool Means(LsbBitReader& r, std::uint32_t c, std::uint32_t li) {
    current_ = c;
    const PrefixDecoder& family = Tables().mean[fif::MeanFamily(c, 4 - li)];
    return Walk(li, [&](Cell& cell, const Cell* parent, std::uint32_t z) {
      if (!fif::OwnsMeanSlot(li, z) || (parent && parent->state != kCellSplit)) return true;
      std::int32_t value;
      if (h_.codingMode == kModePrefix) {
        const std::int32_t symbol = family.Read(r);
        if (symbol < 0) return false;
        // Symbols centre on 255: symbol 255 is a difference of 0 and symbol 250 is -5.
        value = symbol - 255;
      } else {
        value = static_cast<std::int32_t>(r.ReadBits(kRawMeanBits));
      }
      cell.hasMean = 1;
      cell.meanCode = static_cast<std::int16_t>(value);
      return true;
    });
  }

  // Addresses (class 2), isometries (3) or contrast scales (4) of level li: for each entry
  // serving the channel, its coded blocks in walk order.
  bool Transforms(LsbBitReader& r, std::uint32_t c, std::uint32_t li, std::uint32_t sectionClass) {
    // Each entry ordinal takes a full walk that picks out its own coded blocks, so a section lists
    // one entry's blocks before the next entry's.
    current_ = c;
    const std::uint32_t n = entries_.CountServing(li, c);
    for (std::uint32_t k = 1; k <= n; ++k) {
      const fif::LevelEntry& e = *entries_.Serving(li, c, k);
      const bool ok = Walk(li, [&](Cell& cell, const Cell*, std::uint32_t) {
        if (cell.state != kCellCoded || cell.ordinal != k) return true;
        if (sectionClass == 3) {
          cell.isometry = static_cast<std::uint8_t>(r.ReadBits(e.IsometryBits()));
          return true;
        }
        if (sectionClass == 4) {
          cell.contrast = static_cast<std::uint8_t>(r.ReadBits(e.ContrastBits()));
          return true;
        }
        return Address(r, e, c, li, &cell.address);
      });
      if (!ok) return false;
    }
    return true;
  }

 private:
  bool Address(LsbBitReader& r, const fif::LevelEntry& e, std::uint32_t c, std::uint32_t li, std::uint32_t* out) {
    // Local candidate codes: in raw mode a fixed width from the entry; in prefix mode a table
    // chosen by the step divisor, and any other divisor is damage.
    if (e.searchKind == 1) {
      if (h_.codingMode != kModePrefix) {
        *out = r.ReadBits(e.AddressBits());
        return true;
      }
      const Decoders& t = Tables();
      const PrefixDecoder* table = e.stepDivisor == 2 ? &t.address61
                                   : e.stepDivisor == 1 ? (4 - li == 2 ? &t.addressX : &t.addressY)
                                                        : nullptr;
      if (!table) return false;
      const std::int32_t symbol = table->Read(r);
      if (symbol < 0) return false;
      *out = static_cast<std::uint32_t>(symbol);
      return true;
    }
    // Other kinds index the domain grid of step s: a 64-pixel-wide, 64-pixel-high region at s = 4
    // has 16 x 16 = 256 domains, read as BitLength(255) = 8 bits.
    const std::uint32_t s = h_.channelScale[c];
    const std::uint32_t nx = (codes_.rect.width - 1) / s + 1, ny = (codes_.rect.height - 1) / s + 1;
    *out = r.ReadBits(BitLength(nx * ny - 1));
    return true;
  }

  // visit(cell, parent or null, z) over the positions of level li in walk order.
  template <class Visit>
  bool Walk(std::uint32_t li, Visit visit) {
    // current_ is set by the public method that calls Walk, before the walk begins.
    ChannelCells& cells = codes_.cells[current_];
    const std::uint32_t shift = 4 - li;
    return fif::ForEachPosition(codes_.rect.width, codes_.rect.height, li,
                                [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
                                  // Pixel position to cell: level li's cells are 16 >> li wide,
                                  // and the parent is the cell at half these indices one level up.
                                  const std::uint32_t cx = x >> shift, cy = y >> shift;
                                  const Cell* parent = li > 0 ? &cells.At(li - 1, cx >> 1, cy >> 1) : nullptr;
                                  return visit(cells.At(li, cx, cy), parent, z);
                                });
  }

  const FifStreamHeader& h_;
  const LevelEntries& entries_;
  RegionCodes& codes_;
  std::uint32_t current_ = 0;  // the channel Walk works on
};

}  // namespace

// Only entries that serve the channel are counted, and ordinal 0 never matches because k is raised
// before the comparison, so it yields null.
const fif::LevelEntry* LevelEntries::Serving(std::uint32_t li, std::uint32_t channel, std::uint32_t ordinal) const {
  if (li >= 4) return nullptr;
  std::uint32_t k = 0;
  for (const fif::LevelEntry& e : level[li])
    if (e.Serves(channel) && ++k == ordinal) return &e;
  return nullptr;
}

std::uint32_t LevelEntries::CountServing(std::uint32_t li, std::uint32_t channel) const {
  if (li >= 4) return 0;
  std::uint32_t k = 0;
  for (const fif::LevelEntry& e : level[li]) k += e.Serves(channel);
  return k;
}

// A level is present when its end, the next level's offset (the stream length for the last level),
// lies within size; counting stops at the first level that does not.
std::uint32_t LevelsPresent(const FifStreamHeader& header, std::size_t size) {
  std::uint32_t levels = 0;
  while (levels < kLevels && header.levelOffsets[levels + 1] <= size) ++levels;
  return levels;
}

FxdStatus ReadLevelEntries(const FifStreamHeader& h, const std::uint8_t* data, std::uint32_t levels,
                           LevelEntries* entries) {
  // Level l's shared group, from the level offset up to region 0's group, holds the table for
  // split level l - 1; level 0 has none.
  for (std::uint32_t l = 1; l < levels && l < kLevels; ++l) {
    const std::uint32_t start = h.levelOffsets[l], end = h.GroupStart(l, 0);
    LsbBitReader r(data + start, end - start);
    const std::uint32_t count = r.ReadBits(8);
    std::vector<fif::LevelEntry>& list = entries->level[l - 1];
    list.clear();
    // The loop stops once the reader overruns, and that overrun then reports the table as damaged.
    for (std::uint32_t k = 0; k < count && !r.Overrun(); ++k) {
      std::uint8_t bytes[3];
      for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(r.ReadBits(8));
      list.push_back(fif::UnpackLevelEntry(bytes));
    }
    if (r.Overrun()) return kFxdDamaged;
  }
  return kFxdOk;
}

std::uint64_t RegionCodesBytes(const RegionRect& rect, std::uint32_t channels, std::uint32_t levels) {
  return CellsThroughLevel(rect, std::min(levels, kLevels)) * channels * sizeof(Cell);
}

FxdStatus ReadRegionCodes(const FifStreamHeader& h, const std::uint8_t* data, const LevelEntries& entries,
                          std::uint32_t region, std::uint32_t levels, RegionCodes* codes) {
  if (levels == 0) return kFxdIncomplete;
  codes->rect = h.regions[region];
  codes->channels = h.channels;
  codes->levels = levels;
  // Every top block of every channel takes at least one mean code in the coarsest group:
  // a region larger than those bits allow is not sized.
  const std::uint64_t topBlocks = std::uint64_t{codes->rect.width / 16} * (codes->rect.height / 16);
  const std::uint64_t groupBits = std::uint64_t{h.GroupEnd(0, region) - h.GroupStart(0, region)} * 8;
  const std::uint32_t meanBits = h.codingMode == kModePrefix ? kSmallestMeanCode : kRawMeanBits;
  // For example, a 256x256 region in prefix mode has 256 top blocks; three channels at 3 bits each
  // need 2304 bits, so a group under 288 bytes is damaged.
  if (topBlocks * h.channels * meanBits > groupBits) return kFxdDamaged;
  for (std::uint32_t c = 0; c < h.channels; ++c) {
    ChannelCells& cells = codes->cells[c];
    for (std::uint32_t li = 0; li < kLevels; ++li) {
      cells.across[li] = (codes->rect.width / 16) << li;
      cells.down[li] = (codes->rect.height / 16) << li;
      // Levels beyond those read are left empty, so no cell exists for them.
      cells.level[li].assign(li < levels ? std::size_t{cells.across[li]} * cells.down[li] : 0, Cell());
    }
  }
  RegionReader reader(h, entries, *codes);
  for (std::uint32_t l = 0; l < levels; ++l) {
    const std::uint32_t start = h.GroupStart(l, region), end = h.GroupEnd(l, region);
    LsbBitReader r(data + start, end - start);
    for (std::uint32_t c = 0; c < h.channels; ++c) {
      bool ok = true;
      // This order has to match the group's layout, and Means at l relies on the split states just
      // read for l - 1.
      if (l > 0) ok = reader.Split(r, c, l - 1);
      ok = ok && reader.Means(r, c, l);
      if (l > 0) ok = ok && reader.Transforms(r, c, l - 1, 2) && reader.Transforms(r, c, l - 1, 3) &&
                      reader.Transforms(r, c, l - 1, 4);
      // An overrun is checked after each channel, so a group cut short stops the read before the
      // next channel begins.
      if (!ok || r.Overrun()) return kFxdDamaged;
    }
  }
  return kFxdOk;
}

}  // namespace ov::fxdec
