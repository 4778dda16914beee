// Building the inverse colour maps of a Palette: every usable entry seeds the cell of its
// colour (the nearer entry keeps a shared cell), then a breadth-first fill in waves gives
// every other cell the entry of the nearest seeded cell, in a fixed neighbour order.
#include <cstring>

#include "pixels/Palette.h"
#include "pixels/SampleArithmetic.h"

namespace ov {

namespace {

struct Colour {
  std::int32_t a, b, c;
};

std::int32_t SquaredDistance(const Colour& x, const Colour& y) {
  const std::int32_t d0 = x.a - y.a, d1 = x.b - y.b, d2 = x.c - y.c;
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// The RGB grid: green field in bits 10-15, red in 5-9, blue in 0-4.
struct RgbSpace {
  static constexpr std::int32_t kCells = kColourMapCells;
  static Colour OfEntry(std::uint32_t e) { return Colour{EntryRed(e), EntryGreen(e), EntryBlue(e)}; }
  static std::int32_t Cell(const Colour& c) { return RgbMapIndex(c.a, c.b, c.c); }
  static Colour Representative(std::int32_t cell) {
    const std::int32_t g = cell >> 10, r = (cell >> 5) & 31, b = cell & 31;
    return Colour{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
  }
  // Red -1, red +1, green -1, green +1, blue -1, blue +1, where the grid has them.
  template <class Visit>
  static void Neighbours(std::int32_t cell, Visit&& visit) {
    const std::int32_t g = cell >> 10, r = (cell >> 5) & 31, b = cell & 31;
    if (r > 0) visit(cell - 32);
    if (r < 31) visit(cell + 32);
    if (g > 0) visit(cell - 1024);
    if (g < 63) visit(cell + 1024);
    if (b > 0) visit(cell - 1);
    if (b < 31) visit(cell + 1);
  }
};

// A five-bit two's-complement field as its signed value -16..15.
std::int32_t SignedField(std::int32_t f) { return f < 16 ? f : f - 32; }
// The nine-bit difference a chroma field stands for: its value in the upper five bits,
// its lower four bits repeated below.
std::int32_t ChromaRepresentative(std::int32_t f) {
  const std::int32_t c = SignedField(f);
  return 16 * c + (c & 15);
}

// The luma/difference grid: Y field in bits 10-15, U in 5-9, V in 0-4.
struct YuvSpace {
  static constexpr std::int32_t kCells = kColourMapCells;
  static Colour OfEntry(std::uint32_t e) {
    const YuvSample t = ForwardColorTransform(EntryRed(e), EntryGreen(e), EntryBlue(e));
    return Colour{t.y, t.u, t.v};
  }
  static std::int32_t Cell(const Colour& c) { return YuvMapIndex(c.a, c.b, c.c); }
  static Colour Representative(std::int32_t cell) {
    const std::int32_t y = cell >> 10;
    return Colour{(y << 2) | (y >> 4), ChromaRepresentative((cell >> 5) & 31), ChromaRepresentative(cell & 31)};
  }
  // Y -1, Y +1, U -1, U +1, V -1, V +1; chroma steps follow the signed order of the field.
  template <class Visit>
  static void Neighbours(std::int32_t cell, Visit&& visit) {
    const std::int32_t y = cell >> 10, u = SignedField((cell >> 5) & 31), v = SignedField(cell & 31);
    const std::int32_t base = cell & ~((31 << 5) | 31);
    if (y > 0) visit(cell - 1024);
    if (y < 63) visit(cell + 1024);
    if (u > -16) visit(base | ((u - 1) & 31) << 5 | (v & 31));
    if (u < 15) visit(base | ((u + 1) & 31) << 5 | (v & 31));
    if (v > -16) visit(base | (u & 31) << 5 | ((v - 1) & 31));
    if (v < 15) visit(base | (u & 31) << 5 | ((v + 1) & 31));
  }
};

// The gray levels 0..255; only gray entries seed, and a later one takes a level over.
struct GraySpace {
  static constexpr std::int32_t kCells = kGrayMapCells;
  template <class Visit>
  static void Neighbours(std::int32_t cell, Visit&& visit) {
    if (cell > 0) visit(cell - 1);
    if (cell < 255) visit(cell + 1);
  }
};

// Work memory of one build, released on every path out.
struct FillWork {
  std::uint8_t* map = nullptr;
  std::uint8_t* claimed = nullptr;
  std::uint16_t* queue = nullptr;
  ~FillWork() {
    Release(map);
    Release(claimed);
    Release(queue);
  }
  // After seeding, every cell joins the queue at most once more, so the cells plus one
  // seed per entry always fit, whatever the palette.
  bool Allocate(std::int32_t cells) {
    map = AllocateArray<std::uint8_t>(cells);
    if (!map) return false;
    queue = AllocateArray<std::uint16_t>(std::size_t(cells) + kMaxMappedEntries);
    if (!queue) return false;
    claimed = AllocateArray<std::uint8_t>(cells);
    if (!claimed) return false;
    std::memset(map, 0, cells);
    std::memset(claimed, 0, cells);
    return true;
  }
  std::uint8_t* TakeMap() {
    std::uint8_t* m = map;
    map = nullptr;
    return m;
  }
};

// Expands waves until one claims nothing. Each wave is the slice the previous one
// appended, expanded from its last cell to its first; a cell's neighbours take its
// current entry unless already claimed.
template <class Space>
void Fill(FillWork& w, std::int32_t seedCount) {
  std::int32_t begin = 0, end = seedCount;
  while (begin < end) {
    std::int32_t next = end;
    for (std::int32_t i = end - 1; i >= begin; --i) {
      const std::int32_t cell = w.queue[i];
      const std::uint8_t value = w.map[cell];
      Space::Neighbours(cell, [&](std::int32_t n) {
        if (w.claimed[n]) return;
        w.claimed[n] = 1;
        w.map[n] = value;
        w.queue[next++] = static_cast<std::uint16_t>(n);
      });
    }
    begin = end;
    end = next;
  }
}

bool Mappable(const Palette& p) { return p.entries && p.count <= kMaxMappedEntries; }

// The cell that colour entry j seeds, or -1: its own cell, unless an earlier entry owns
// that cell and lies at least as near to the cell's representative colour.
template <class Space>
std::int32_t ColourSeedCell(const Palette& p, const FillWork& w, std::int32_t j) {
  const Colour colour = Space::OfEntry(p.entries[j]);
  const std::int32_t cell = Space::Cell(colour);
  if (w.claimed[cell]) {
    const Colour rep = Space::Representative(cell);
    const Colour owner = Space::OfEntry(p.entries[w.map[cell]]);
    if (SquaredDistance(colour, rep) >= SquaredDistance(owner, rep)) return -1;
  }
  return cell;
}

// Only gray entries seed, at their level, with no distance test: a later one takes the
// level over.
std::int32_t GraySeedCell(const Palette& p, const FillWork&, std::int32_t j) {
  const std::uint32_t e = p.entries[j];
  if (EntryRed(e) != EntryGreen(e) || EntryGreen(e) != EntryBlue(e)) return -1;
  return EntryRed(e);
}

// Every entry but the excluded ones may seed the cell that seedCell names; then the fill.
template <class Space, class SeedCell>
int BuildMap(const Palette& p, std::uint8_t*& target, SeedCell seedCell) {
  if (target) return 0;
  FillWork w;
  if (!w.Allocate(Space::kCells)) return 1;
  std::int32_t seeds = 0;
  if (Mappable(p)) {
    for (std::int32_t j = 0; j < p.count; ++j) {
      if (EntryFlag(p.entries[j]) == EntryExcluded) continue;
      const std::int32_t cell = seedCell(p, w, j);
      if (cell < 0) continue;
      w.claimed[cell] = 1;
      w.map[cell] = static_cast<std::uint8_t>(j);
      w.queue[seeds++] = static_cast<std::uint16_t>(cell);
    }
  }
  if (seeds == 0) return kNoMap;
  Fill<Space>(w, seeds);
  target = w.TakeMap();
  return 0;
}

}  // namespace

int Palette::BuildRgbMap() { return BuildMap<RgbSpace>(*this, rgbMap, ColourSeedCell<RgbSpace>); }

int Palette::BuildYuvMap() { return BuildMap<YuvSpace>(*this, yuvMap, ColourSeedCell<YuvSpace>); }

int Palette::BuildGrayMap() { return BuildMap<GraySpace>(*this, grayMap, GraySeedCell); }

}  // namespace ov
