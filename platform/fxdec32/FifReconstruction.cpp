#include "platform/fxdec32/FifReconstruction.h"

#include <algorithm>

#include "compressor/search/SearchConstants.h"

namespace ov::fxdec {
namespace {

constexpr std::uint32_t kModePrefix = 16;
// Block means and the offsets made of them are worked in 64ths of a level.
constexpr std::int32_t kFine = 64;
constexpr std::int32_t kOffsetLimit = 2047 * kFine / 8;  // 2047 eighths, as the coder clamps

std::int32_t Clamp255(std::int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
std::int32_t FloorDiv(std::int32_t a, std::int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The level nearest a value in sixths. R's and B's sixths are odd, so one colour in three
// lands on a half; halves go to the even level, or every such colour would come back high.
std::int32_t NearestOfSixths(std::int32_t sixths) {
  const std::int32_t level = FloorDiv(sixths + 3, 6);
  return (sixths + 3) % 6 == 0 && (level & 1) ? level - 1 : level;
}

// A block's mean in 64ths of a level, from the whole level m it was coded with: the block's
// own mean lies anywhere in m .. m + 1, and the domain's mean it replaces is rounded to the
// nearest 64th, so its middle is taken, less the 64th that makes a flat block's prediction
// (m + 1/2 exactly) round down to m. Worked in eighths, that step was a whole eighth
// (8m + 3) and the planes came back low; without it (8m + 4) they came back high.
std::int32_t CentreOfMean(std::uint32_t m) { return kFine * static_cast<std::int32_t>(m) + kFine / 2 - 1; }

// The mean of area values that sum to sum, to the nearest 64th.
std::int32_t FineMean(std::int32_t sum, std::int32_t area) { return (sum * kFine + area / 2) / area; }

// A block predicted from a domain of the 2x2-decimated picture.
struct DomainBlock {
  std::uint32_t x, y, side, sideLog2;
  std::uint32_t domainX, domainY;  // in decimated pixels
  const std::uint16_t* pairs;      // the range pixel of each domain pixel under the isometry
  const std::uint8_t* scale;       // each decimated value times the contrast scale
  std::uint32_t mean;
};

// A block copied from the rebuilt picture above or to the left.
struct RefinementBlock {
  std::uint32_t x, y, side;
  std::uint32_t fromX, fromY;
  std::uint32_t mean;
  std::uint64_t order;  // raster order of 8x8 positions, then coarser first, then position
};

// Decimated values times each contrast scale: (m x scale + 8) / 16, or m itself at 16.
const std::uint8_t* ScaleTable(std::uint32_t contrastIndex) {
  static const auto tables = [] {
    std::vector<std::uint8_t> t(5 * 256);
    for (std::uint32_t i = 0; i < 5; ++i) {
      const std::uint32_t scale = fif::ContrastScaleOfIndex(i);
      for (std::uint32_t m = 0; m < 256; ++m) t[i * 256 + m] = static_cast<std::uint8_t>(scale == 16 ? m : (m * scale + 8) / 16);
    }
    return t;
  }();
  return tables.data() + 256 * contrastIndex;
}

class ChannelRebuild {
 public:
  ChannelRebuild(const FifStreamHeader& h, const LevelEntries& entries, RegionCodes& codes, std::uint32_t c)
      : h_(h), entries_(entries), codes_(codes), cells_(codes.cells[c]), c_(c), width_(codes.rect.width),
        height_(codes.rect.height) {}

  FxdStatus Run(std::vector<std::uint8_t>& plane) {
    Means();
    plane.assign(std::size_t{width_} * height_, 0);
    if (!CollectBlocks(plane)) return kFxdDamaged;
    Iterate(plane);
    std::sort(refinements_.begin(), refinements_.end(),
              [](const RefinementBlock& a, const RefinementBlock& b) { return a.order < b.order; });
    for (const RefinementBlock& block : refinements_) Refine(block, plane);
    return kFxdOk;
  }

 private:
  // Block means: raw in the first pass's streams; in final streams each quantised
  // difference is taken from a prediction, the top blocks of the first row from their left
  // neighbour (the first from 128), the others from the block above, and every block inside
  // a top block from the mean of the visit above it.
  void Means() {
    const std::uint32_t across = cells_.across[0], down = cells_.down[0];
    std::vector<std::int32_t> predictions(across + 1, 128);
    for (std::uint32_t row = 0; row < down; ++row)
      for (std::uint32_t i = 0; i < across; ++i) {
        const std::int32_t r = Visit(0, i, row, predictions[i], 0);
        if (row == 0) predictions[i + 1] = r;
        predictions[i] = r;
      }
  }

  std::int32_t Visit(std::uint32_t li, std::uint32_t cx, std::uint32_t cy, std::int32_t p, std::int32_t inherited) {
    Cell& cell = cells_.At(li, cx, cy);
    std::int32_t m = inherited;
    if (cell.hasMean) {
      if (h_.codingMode == kModePrefix) {
        p = Clamp255(p - cell.meanCode);
        m = p;
      } else {
        m = Clamp255(cell.meanCode);
      }
    }
    cell.mean = static_cast<std::uint8_t>(m);
    if (li + 1 < codes_.levels && cell.state == kCellSplit)
      for (std::uint32_t k = 0; k < 4; ++k) Visit(li + 1, 2 * cx + (k & 1), 2 * cy + (k >> 1), p, m);
    return p;
  }

  void Fill(std::vector<std::uint8_t>& plane, std::uint32_t x, std::uint32_t y, std::uint32_t side, std::uint8_t v) {
    for (std::uint32_t i = 0; i < side; ++i)
      std::fill_n(plane.begin() + std::size_t(y + i) * width_ + x, side, v);
  }

  // Every block of the region at its mean, and the lists of blocks to predict.
  bool CollectBlocks(std::vector<std::uint8_t>& plane) {
    const std::uint32_t last = codes_.levels - 1;
    for (std::uint32_t li = 0; li <= last; ++li) {
      const std::uint32_t side = 16u >> li;
      for (std::uint32_t cy = 0; cy < cells_.down[li]; ++cy)
        for (std::uint32_t cx = 0; cx < cells_.across[li]; ++cx) {
          const Cell& cell = cells_.At(li, cx, cy);
          const std::uint32_t x = cx * side, y = cy * side;
          if (cell.state == kCellCoded) {
            Fill(plane, x, y, side, cell.mean);
            if (!Describe(cell, li, x, y)) return false;
          } else if (li == last && (li == 0 || cells_.At(li - 1, cx >> 1, cy >> 1).state == kCellSplit)) {
            // Below the levels read (or a single pixel): the mean known at the corner.
            Fill(plane, x, y, side, cell.mean);
          }
        }
    }
    return true;
  }

  bool Describe(const Cell& cell, std::uint32_t li, std::uint32_t x, std::uint32_t y) {
    const fif::LevelEntry* e = entries_.Serving(li, c_, cell.ordinal);
    if (!e) return false;
    const std::uint32_t side = 16u >> li;
    const std::uint32_t s = h_.channelScale[c_];
    if (e->searchKind == 1 && e->stepDivisor == 1) {
      if (cell.address >= fxenc::kRefinementCount) return false;
      const fxenc::Displacement d = fxenc::kRefinementDisplacements[cell.address];
      const std::int64_t fromX = std::int64_t{x} + d.dx * std::int64_t{s}, fromY = std::int64_t{y} + d.dy * std::int64_t{s};
      if (fromX < 0 || fromY < 0 || fromX + side > width_ || fromY + side > height_) return false;
      refinements_.push_back(RefinementBlock{x, y, side, static_cast<std::uint32_t>(fromX),
                                             static_cast<std::uint32_t>(fromY), cell.mean,
                                             (std::uint64_t{y >> 3} * width_ + (x >> 3)) << 16 | li << 8 |
                                                 (y & 7) << 4 | (x & 7)});
      return true;
    }
    if (e->stepDivisor != 2 || e->searchKind > 3) return false;
    std::int64_t domainX, domainY;
    if (e->searchKind == 1) {
      if (cell.address >= fxenc::kRingSize) return false;
      const fxenc::Displacement d = fxenc::kCandidateRing[cell.address];
      const std::int32_t step = static_cast<std::int32_t>(s) / 2;
      domainX = fxenc::DomainBase(static_cast<std::int32_t>(x), static_cast<std::int32_t>(side), step, 2) + d.dx * step;
      domainY = fxenc::DomainBase(static_cast<std::int32_t>(y), static_cast<std::int32_t>(side), step, 2) + d.dy * step;
    } else {
      const std::uint32_t nx = (width_ - 1) / s + 1, ny = (height_ - 1) / s + 1;
      if (cell.address >= std::uint64_t{nx} * ny) return false;
      domainX = std::int64_t{cell.address % nx} * s / 2;
      domainY = std::int64_t{cell.address / nx} * s / 2;
    }
    if (domainX < 0 || domainY < 0 || domainX + side > width_ / 2 || domainY + side > height_ / 2) return false;
    const std::uint32_t isometry = e->isometryBase + cell.isometry, contrast = e->contrastMinimum + cell.contrast;
    if (isometry >= fxenc::kIsometries || contrast > 4) return false;
    domains_.push_back(DomainBlock{x, y, side, 4 - li, static_cast<std::uint32_t>(domainX),
                                   static_cast<std::uint32_t>(domainY), fxenc::ReorderList(side, isometry),
                                   ScaleTable(contrast), cell.mean});
    return true;
  }

  // The round's picture decimated 2x2, as the coder's domain images are before scaling.
  void Decimate(const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to) const {
    const std::uint32_t w = width_ / 2, h = height_ / 2;
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint8_t* upper = from.data() + std::size_t(2 * y) * width_;
      const std::uint8_t* lower = upper + width_;
      std::uint8_t* row = to.data() + std::size_t(y) * w;
      for (std::uint32_t x = 0; x < w; ++x)
        row[x] = static_cast<std::uint8_t>((upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) >> 2);
    }
  }

  void Predict(const DomainBlock& b, const std::vector<std::uint8_t>& decimated, std::vector<std::uint8_t>& to) const {
    std::int32_t domain[16 * 16];
    const std::uint32_t n = b.side, stride = width_ / 2;
    std::int32_t sum = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
      const std::uint8_t* row = decimated.data() + std::size_t(b.domainY + v) * stride + b.domainX;
      for (std::uint32_t u = 0; u < n; ++u) {
        const std::int32_t d = b.scale[row[u]];
        domain[v * n + u] = d;
        sum += d;
      }
    }
    const std::int32_t offset = std::clamp(CentreOfMean(b.mean) - FineMean(sum, static_cast<std::int32_t>(n * n)),
                                           -kOffsetLimit, kOffsetLimit);
    // Domain pixel u goes to the range pixel that the isometry pairs with it.
    std::uint8_t* block = to.data() + std::size_t(b.y) * width_ + b.x;
    for (std::uint32_t u = 0; u < n * n; ++u) {
      const std::int32_t v = kFine * domain[u] + offset + kFine / 2;
      const std::uint32_t at = b.pairs[u];
      block[std::size_t(at >> b.sideLog2) * width_ + (at & (n - 1))] =
          static_cast<std::uint8_t>(v <= 0 ? 0 : std::min(v / kFine, 255));
    }
  }

  // Rounds until the picture stops changing, or comes back to the one two rounds before (a
  // rounding cycle that further rounds only repeat), 16 at most.
  void Iterate(std::vector<std::uint8_t>& plane) const {
    if (domains_.empty()) return;
    std::vector<std::uint8_t> decimated(std::size_t(width_ / 2) * (height_ / 2));
    std::vector<std::uint8_t> next(plane), before;
    for (std::uint32_t round = 0; round < kMaxRounds; ++round) {
      Decimate(plane, decimated);
      for (const DomainBlock& b : domains_) Predict(b, decimated, next);
      const bool settled = next == plane || next == before;
      before.swap(plane);
      plane.swap(next);
      if (settled) break;
      next = plane;
    }
  }

  void Refine(const RefinementBlock& b, std::vector<std::uint8_t>& plane) const {
    const std::uint32_t n = b.side;
    std::int32_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i)
      for (std::uint32_t j = 0; j < n; ++j) sum += plane[std::size_t(b.fromY + i) * width_ + b.fromX + j];
    const std::int32_t shift = CentreOfMean(b.mean) - FineMean(sum, static_cast<std::int32_t>(n * n));
    // Row by row, as the coder wrote its own predictions: rows of the source that the
    // block overlaps are read as already rewritten.
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint8_t* to = plane.data() + std::size_t(b.y + i) * width_ + b.x;
      const std::uint8_t* from = plane.data() + std::size_t(b.fromY + i) * width_ + b.fromX;
      for (std::uint32_t j = 0; j < n; ++j) {
        const std::int32_t v = FloorDiv(kFine * from[j] + shift + kFine / 2, kFine);
        to[j] = static_cast<std::uint8_t>(v < 1 ? 1 : (v > 255 ? 255 : v));
      }
    }
  }

  const FifStreamHeader& h_;
  const LevelEntries& entries_;
  RegionCodes& codes_;
  ChannelCells& cells_;
  std::uint32_t c_, width_, height_;
  std::vector<DomainBlock> domains_;
  std::vector<RefinementBlock> refinements_;
};

}  // namespace

FxdStatus ReconstructRegion(const FifStreamHeader& header, const LevelEntries& entries, RegionCodes& codes,
                            std::vector<std::uint8_t> planes[3]) {
  if (codes.levels == 0) return kFxdIncomplete;
  for (std::uint32_t c = 0; c < codes.channels; ++c) {
    ChannelRebuild rebuild(header, entries, codes, c);
    if (const FxdStatus status = rebuild.Run(planes[c])) return status;
  }
  return kFxdOk;
}

std::uint64_t ReconstructionBytes(const RegionRect& rect, std::uint32_t channels, std::uint32_t levels) {
  const std::uint64_t area = std::uint64_t{rect.width} * rect.height;
  // Blocks are coded at the split levels only (16x16 down to 2x2); a list that grows keeps
  // its old storage until the new one is filled: three times its entries at most.
  const std::uint64_t blocks = CellsThroughLevel(rect, std::min(levels, 4u));
  const std::uint64_t entry = std::max(sizeof(DomainBlock), sizeof(RefinementBlock));
  return channels * area + 2 * area + area / 4 + 3 * blocks * entry;
}

void EuvToRgb(std::uint32_t e, std::uint32_t u, std::uint32_t v, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
  // G - R is 2U - 257 or one more (from 253 up when U is capped at 255), G - B likewise,
  // and R + G + B is 3E - 1 .. 3E + 1: the middle of each, in sixths.
  const std::int32_t a2 = u == 255 ? 508 : 4 * static_cast<std::int32_t>(u) - 513;
  const std::int32_t b2 = v == 255 ? 508 : 4 * static_cast<std::int32_t>(v) - 513;
  const std::int32_t g6 = 6 * static_cast<std::int32_t>(e) + a2 + b2;
  *g = static_cast<std::uint8_t>(Clamp255(NearestOfSixths(g6)));
  *r = static_cast<std::uint8_t>(Clamp255(NearestOfSixths(g6 - 3 * a2)));
  *b = static_cast<std::uint8_t>(Clamp255(NearestOfSixths(g6 - 3 * b2)));
}

}  // namespace ov::fxdec
