// The lossless tail of a zerotree plane, its last pass: every bit below the stop plane.
// Planes of fewer than 4 levels scan their bands level by level and code run/magnitude
// pairs; deeper planes walk the trees below the stop plane and code 2 x 2 blocks of low
// bits, switching between a sparse mode (positions of the nonzero blocks) and a dense
// mode (every block).
#include "codec/format/MortonTables.h"
#include "codec/format/ZerotreeCoder.h"

namespace ov {

namespace {

// Blocks in a row that switch between the sparse and the dense mode.
constexpr std::uint32_t kModeSwitchRun = 5;

}  // namespace

template <class Visit>
void ZerotreeCoder::ScanTailLevel(std::uint32_t e, Visit visit) const {
  const std::uint32_t W = width, H = height;
  const std::uint32_t a = e < 32 ? W >> e : 0, h = e < 32 ? H >> e : 0;
  // Scans are clipped to the plane, so odd or small planes stay inside it.
  auto scan = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1 && y < H; ++y)
      for (std::uint32_t x = x0; x < x1 && x < W; ++x) visit(y * W + x);
  };
  scan(a, h, 2 * a, 2 * h);
  if (2 * a < W && 2 * h < H) {
    scan(0, 2 * h, 2 * a, 4 * h);
    scan(2 * a, 0, 4 * a, 2 * h);
  }
}

std::int32_t ZerotreeCoder::CodeTail(std::uint32_t highTop, std::uint32_t stop, bool writing) {
  if (levels >= 4) return CodeBlockTail(stop, writing);
  // The level tail starts below the last plane the passes coded (the stop plane), or at
  // the trees' top plane when that lies below the stop plane and no pass ran.
  const std::int32_t p = highTop >= stop ? static_cast<std::int32_t>(stop) - 1 : static_cast<std::int32_t>(highTop);
  return writing ? EncodeLevelTail(p) : DecodeLevelTail(p);
}

std::int32_t ZerotreeCoder::EncodeLevelTail(std::int32_t p) {
  SymbolCoder& sc = *symbols;
  if (p < 0) return sc.Status();
  const std::uint32_t plane = static_cast<std::uint32_t>(p);
  // The low bits of the significant coefficients, below the weight 2^(p+1).
  for (std::uint32_t k = 0; k < settledCount; ++k) {
    const Coefficient& n = coefficients[significant[k]];
    if (n.shift > plane) continue;
    const std::uint32_t bits = plane - n.shift + 1;
    sc.PutRawBits(static_cast<std::uint16_t>(bits), n.magnitude & ((1u << bits) - 1));
  }
  // The whole value of every coefficient still below 2^(p+1), band weight by band weight.
  const std::uint32_t B = 1u << (plane + 1);
  for (std::uint32_t k = 1; k <= plane + 1; ++k) {
    sc.BeginTailLevel(k);
    ScanTailLevel(plane + 2 - k, [&](std::uint32_t index) {
      if (Weighted(index) >= B) return;
      const Coefficient& n = coefficients[index];
      sc.PutTailValue(static_cast<std::int16_t>(n.sign ? -std::int32_t{n.magnitude} : std::int32_t{n.magnitude}));
    });
    sc.EndTailLevel();
  }
  return sc.Status();
}

std::int32_t ZerotreeCoder::DecodeLevelTail(std::int32_t p) {
  SymbolCoder& sc = *symbols;
  if (p < 0) return 0;
  const std::uint32_t plane = static_cast<std::uint32_t>(p);
  std::int32_t status;
  for (std::uint32_t k = 0; k < settledCount; ++k) {
    Coefficient& n = coefficients[significant[k]];
    if (n.shift > plane) continue;
    std::uint32_t low = 0;
    if ((status = sc.GetRawBits(static_cast<std::uint16_t>(plane - n.shift + 1), &low)) != 0) return status;
    n.magnitude = static_cast<std::uint16_t>(n.magnitude | low);
  }
  const std::uint32_t B = 1u << (plane + 1);
  status = 0;
  for (std::uint32_t k = 1; k <= plane + 1 && status == 0; ++k) {
    sc.BeginTailLevel(k);
    ScanTailLevel(plane + 2 - k, [&](std::uint32_t index) {
      if (status != 0 || Weighted(index) >= B) return;
      std::int16_t v = 0;
      if ((status = sc.GetTailValue(&v)) != 0) return;
      Coefficient& n = coefficients[index];
      n.magnitude = static_cast<std::uint16_t>(v < 0 ? -v : v);
      n.sign = v < 0 ? 1 : 0;
    });
  }
  return status;
}

std::int32_t ZerotreeCoder::CodeBlockTail(std::uint32_t stop, bool writing) {
  SymbolCoder& sc = *symbols;
  const std::uint32_t L = levels, W = width, H = height;
  for (std::uint32_t band = 1; band <= 3; ++band) {
    const std::int32_t base = static_cast<std::int32_t>(L) - static_cast<std::int32_t>(stop) - (band == 3 ? 1 : 0);
    // A band whose coefficients have no children holds no bits below the stop plane.
    if (base < 0 || base > static_cast<std::int32_t>(L) - 2) continue;
    const std::uint32_t b = static_cast<std::uint32_t>(base);
    const std::uint32_t bandW = W >> (L - b), bandH = H >> (L - b);
    const std::uint32_t x0 = band == 1 ? 0 : bandW, y0 = band == 2 ? 0 : bandH;
    const std::uint32_t roots = bandW * bandH;
    sc.BeginTailBand(b + 1);
    if (roots == 0) continue;

    std::uint32_t d = b, m = 0;
    bool dense = false, lastSkipped = false;
    std::uint32_t counter = 0;
    for (;;) {
      if (!writing && !dense) {
        std::uint32_t gap = 0;
        std::int32_t ended = 0;
        const std::int32_t status = sc.GetBlockPosition(&d, &m, &gap, &ended);
        if (status) return status;
        if (ended) break;
        if (d > L - 2 || (m >> (2 * (d - b))) >= roots) return 4;
        if (gap < 4) {
          if (++counter == kModeSwitchRun) counter = 0, dense = true;
        } else {
          counter = 0;
        }
      }
      const std::uint32_t r = d - b;
      const std::uint32_t t = m >> (2 * r), rest = m & ((1u << (2 * r)) - 1);
      const std::uint32_t x = (((t % bandW) + x0) << r) + MortonX(rest);
      const std::uint32_t y = (((t / bandW) + y0) << r) + MortonY(rest);
      if (2 * x + 1 >= W || 2 * y + 1 >= H) return 4;
      const std::uint32_t first = 2 * y * W + 2 * x;
      const std::uint32_t j = 2u << r;
      std::uint32_t values[4], signs[4], flags[4];
      bool allZero = true;
      if (writing) {
        for (std::uint32_t k = 0; k < 4; ++k) {
          const Coefficient& n = coefficients[first + childOffset[k]];
          values[k] = n.magnitude & (j - 1);
          flags[k] = n.magnitude < j;
          signs[k] = n.sign;
          if (values[k]) allZero = false;
        }
        if (!dense) {
          if (allZero) {
            lastSkipped = true;
          } else {
            std::uint32_t gap = 0;
            sc.PutBlockPosition(d, m, &gap);
            sc.PutBlock(values, signs, d, m, flags);
            lastSkipped = false;
            if (gap < 4) {
              if (++counter == kModeSwitchRun) counter = 0, dense = true;
            } else {
              counter = 0;
            }
          }
        } else {
          sc.PutBlock(values, signs, d, m, flags);
          lastSkipped = false;
          if (allZero) {
            if (++counter == kModeSwitchRun) counter = 0, dense = false;
          } else {
            counter = 0;
          }
        }
      } else {
        const bool wasDense = dense;
        for (std::uint32_t k = 0; k < 4; ++k) flags[k] = coefficients[first + childOffset[k]].magnitude < j;
        const std::int32_t status = sc.GetBlock(values, signs, d, m, flags);
        if (status) return status;
        for (std::uint32_t k = 0; k < 4; ++k) {
          Coefficient& n = coefficients[first + childOffset[k]];
          n.magnitude = static_cast<std::uint16_t>(n.magnitude | values[k]);
          if (flags[k] && values[k]) n.sign = static_cast<std::uint8_t>(signs[k]);
          if (values[k]) allZero = false;
        }
        if (wasDense) {
          if (allZero) {
            if (++counter == kModeSwitchRun) counter = 0, dense = false;
          } else {
            counter = 0;
          }
        }
      }
      // The next node in pre-order: down to the first child while children have blocks,
      // else the next sibling, climbing where a fourth child ends its family.
      if (d < L - 2) {
        ++d;
        m *= 4;
        continue;
      }
      bool more = true;
      for (;;) {
        if (d == b) {
          more = ++m < roots;
          break;
        }
        if ((m & 3) != 3) {
          ++m;
          break;
        }
        --d;
        m >>= 2;
      }
      if (!more) break;
    }
    if (writing && !dense && lastSkipped) sc.PutEndOfBand();
  }
  return sc.Status();
}

}  // namespace ov
