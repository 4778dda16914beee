/*
 * Turns each 16-bit channel of a region into an embedded bit-plane stream and back. Samples become
 * a magnitude, a sign and a per-band weight shift, and the weighted magnitude (magnitude << shift)
 * decides in which plane a coefficient becomes significant. Encode and Decode check the region and
 * call PreparePlane for the plane geometry. They then code each channel into its own ByteStream
 * through the shared SymbolCoder. Both sides keep the significant list, root flags, threshold and
 * context in step, so every choice the decoder makes from bits it has already read matches the
 * encoder's. SetSize and Allocate must run before any coding.
 */
#include "codec/format/ZerotreeCoder.h"

#include "codec/format/ByteStream.h"
#include "codec/format/ChannelLayout.h"
#include "codec/format/MortonTables.h"
#include "codec/format/WaveletTransform2D.h"
#include "pixels/ChannelWalk.h"

namespace ov {

namespace {

// Largest bit plane a weighted magnitude can reach: 32768 << 7.
constexpr std::uint32_t kMaxTopPlane = 22;

// Floor of log2, with 0 and 1 both giving 0: for 300 the loop halves eight times down to 1, so the
// top plane is 8.
inline std::uint32_t TopPlane(std::uint32_t maximum) {
  std::uint32_t p = 0;
  while (maximum > 1) {
    maximum >>= 1;
    ++p;
  }
  return p;
}

// The bit of a weighted magnitude at plane p, as a bit of the magnitude itself: planes
// below the band's weight hold no bits. The mask is 32 bits wide, so deep samples keep
// their high low-band bits.
inline std::uint32_t PlaneMask(std::uint32_t p, std::uint32_t shift) {
  // Example: plane 5 of a band with shift 2 tests magnitude bit 3 (mask 8), while plane 1 of that
  // band gives 0, so callers emit or set nothing there.
  return p >= shift && p - shift < 32 ? 1u << (p - shift) : 0u;
}

}  // namespace

ZerotreeCoder::ZerotreeCoder() {
  // Every channel starts at stop plane 3 until SetStopPlanes changes it.
  for (std::uint32_t& s : stopPlane) s = 3;
}

ZerotreeCoder::~ZerotreeCoder() { Free(); }

void ZerotreeCoder::SetSize(std::uint32_t w, std::uint32_t h) {
  allocWidth = w;
  allocHeight = h;
}

std::int32_t ZerotreeCoder::Allocate() {
  // Releasing first lets Allocate run again after SetSize without keeping old buffers; on any
  // failure everything is released again and 1 is returned.
  Free();
  std::size_t count = 0;
  // The coefficient count must fit both size_t and 31 bits; the significant list gets the same
  // count, as each coefficient enters it at most once per plane.
  if (!CheckedMultiply(allocWidth, allocHeight, &count) || count > 0x7FFFFFFFu) return 1;
  coefficients = AllocateArray<Coefficient>(count);
  significant = AllocateArray<std::uint32_t>(count);
  symbols = new (std::nothrow) SymbolCoder();
  if (!coefficients || !significant || !symbols || symbols->CreateContextCodecs() != 0) {
    Free();
    return 1;
  }
  return 0;
}

void ZerotreeCoder::Free() {
  Release(coefficients);
  Release(significant);
  Release(rootFlags);
  delete symbols;
  coefficients = nullptr;
  significant = nullptr;
  rootFlags = nullptr;
  symbols = nullptr;
  // Zeroing the remembered shift size forces the next PreparePlane to refill the band shifts in
  // the new coefficient array.
  rootCount = rootCapacity = 0;
  shiftWidth = shiftHeight = 0;
}

void ZerotreeCoder::SetStopPlanes(std::uint16_t count, const std::uint32_t* planes) {
  // Only the first count channels change and the others keep their stop plane; values above 3 are
  // clipped to 3.
  for (std::uint16_t i = 0; i < count && i < kMaxCodecChannels; ++i) stopPlane[i] = planes[i] > 3 ? 3 : planes[i];
}

std::int32_t ZerotreeCoder::CheckRegion(const PixelRegion& region) const {
  // Status 1 when Allocate has not succeeded, 4 for regions the buffers cannot take.
  if (!coefficients || !symbols) return 1;
  if (region.channelCount > kMaxCodecChannels || region.SampleSize() != sizeof(std::int16_t)) return 4;
  if (static_cast<std::uint32_t>(region.Width()) > allocWidth ||
      static_cast<std::uint32_t>(region.Height()) > allocHeight)
    return 4;
  return 0;
}

void ZerotreeCoder::RecordPass(std::uint16_t c, std::uint32_t pass, std::uint32_t bytes) {
  // Planes that need more passes than the table holds fold the rest into its last entry;
  // the layers of a plane only mark where a coarser picture may stop.
  if (pass < kMaxPasses) {
    passBytes[c][pass] = bytes;
    // passCount grows only up to kMaxPasses; later passes are added into the last entry.
    passCount[c] = pass + 1;
  } else {
    passBytes[c][kMaxPasses - 1] += bytes;
  }
}

std::int32_t ZerotreeCoder::PreparePlane(std::uint32_t w, std::uint32_t h) {
  width = w;
  height = h;
  const std::uint16_t byHeight = LevelCount(static_cast<std::int32_t>(h));
  const std::uint16_t byWidth = LevelCount(static_cast<std::int32_t>(w));
  levels = byHeight < byWidth ? byHeight : byWidth;
  coarseWidth = w >> levels;
  coarseHeight = h >> levels;
  // Without a wavelet level the whole plane is low band: no trees.
  rootCount = levels == 0 ? 0 : 3 * coarseWidth * coarseHeight;
  // rootFlags only grows, so a later smaller plane reuses it; the capacity is cleared before
  // reallocating so that a failed allocation leaves no stale size.
  if (rootCount > rootCapacity) {
    Release(rootFlags);
    rootCapacity = 0;
    rootFlags = AllocateArray<std::uint8_t>(rootCount);
    if (!rootFlags) return 1;
    rootCapacity = rootCount;
  }
  // Offsets of a parent's four children from its first child at 2y*w + 2x: the child itself, the
  // one to its right, the one below and the diagonal one.
  childOffset[0] = 0;
  childOffset[1] = 1;
  childOffset[2] = w;
  childOffset[3] = w + 1;
  // The shifts depend only on the plane size, since levels follows from it, so they are refilled
  // only when the size changes.
  if (w != shiftWidth || h != shiftHeight) {
    FillShifts();
    shiftWidth = w;
    shiftHeight = h;
  }
  return 0;
}

void ZerotreeCoder::FillShifts() {
  auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t s) {
    for (std::uint32_t y = y0; y < y1 && y < height; ++y)
      for (std::uint32_t x = x0; x < x1 && x < width; ++x) coefficients[y * width + x].shift = s;
  };
  fill(0, 0, width, height, 1);  // without levels the whole plane is low band
  // At level k the diagonal band gets shift k-1, its two side bands k, and the low band levels+1.
  // With 2 levels the weights are 0 and 1 at level 1, 1 and 2 at level 2, and 3 for the low band.
  // Rows or columns left over by odd sizes keep the first fill's 1.
  for (std::uint32_t k = 1; k <= levels; ++k) {
    const std::uint32_t wk = width >> k, hk = height >> k;
    fill(wk, hk, 2 * wk, 2 * hk, static_cast<std::uint8_t>(k - 1));
    fill(0, hk, wk, 2 * hk, static_cast<std::uint8_t>(k));
    fill(wk, 0, 2 * wk, hk, static_cast<std::uint8_t>(k));
  }
  if (levels > 0) fill(0, 0, coarseWidth, coarseHeight, static_cast<std::uint8_t>(levels + 1));
}

void ZerotreeCoder::RootPosition(std::uint32_t r, std::uint32_t* x, std::uint32_t* y) const {
  // First the band below the low band, then the right half of the 2cw x 2ch block.
  const std::uint32_t below = coarseWidth * coarseHeight;
  // Worked: with an 8 x 6 low band, r = 10 is (2, 7) in the band below it, and r = 50 is (10, 0)
  // in the right half, which spans both right-hand coarsest bands.
  if (r < below) {
    *x = r % coarseWidth;
    *y = coarseHeight + r / coarseWidth;
  } else {
    r -= below;
    *x = coarseWidth + r % coarseWidth;
    *y = r / coarseWidth;
  }
}

// A node at depth d of root (x, y) lies in the 2^d x 2^d square at (x << d, y << d), and its
// Morton index picks the place inside that square.
std::uint32_t ZerotreeCoder::NodeX(const PositionRecord& q) const { return (q.x << q.depth) + MortonX(q.index); }
std::uint32_t ZerotreeCoder::NodeY(const PositionRecord& q) const { return (q.y << q.depth) + MortonY(q.index); }

bool ZerotreeCoder::WasSignificant(const PositionRecord& q) const {
  // True for a coefficient that became significant in an earlier, higher plane: its weighted
  // magnitude already reaches twice the current threshold.
  return Weighted(NodeY(q) * width + NodeX(q)) >= upperBound;
}

std::uint32_t ZerotreeCoder::SiblingPattern(const PositionRecord& q) const {
  // A root has no siblings inside its tree, so its context is 0.
  if (q.depth == 0) return 0;
  std::uint32_t pattern = 0;
  // Bits 0 to 2 mark which of the next three nodes in Morton order at this depth were already
  // significant, limited to the nodes left in the span; bit 3 marks the next node one level up.
  // Example: depth 2, index 5 tests indexes 6, 7 and 8 and index 2 one level up; depth 1, index 1
  // tests only 2 and 3.
  const std::uint32_t span = 1u << (2 * q.depth);
  const std::uint32_t following = span - q.index - 1;
  const std::uint32_t n = following < 3 ? following : 3;
  for (std::uint32_t i = 1; i <= n; ++i)
    if (WasSignificant(PositionRecord{q.x, q.y, q.depth, q.index + i})) pattern |= 1u << (i - 1);
  const std::uint32_t parentSpan = 1u << (2 * (q.depth - 1));
  if (parentSpan - (q.index >> 2) - 1 != 0 &&
      WasSignificant(PositionRecord{q.x, q.y, q.depth - 1, (q.index >> 2) + 1}))
    pattern |= 8;
  return pattern;
}

std::int32_t ZerotreeCoder::Encode(const PixelRegion& region, ByteStream** streams) {
  const std::int32_t check = CheckRegion(region);
  if (check) return check;
  // channelCount is recorded only here; Decode leaves it unchanged.
  channelCount = region.channelCount;
  std::int32_t status = PreparePlane(static_cast<std::uint32_t>(region.Width()),
                                     static_cast<std::uint32_t>(region.Height()));
  if (status) return status;
  for (std::uint16_t c = 0; c < region.channelCount; ++c) {
    passCount[c] = 0;
    ChannelLayout view;
    // A missing stream or an unmappable channel stops with 4, after the earlier channels have
    // already been written.
    if (!streams[c] || !view.Set(region, c)) return 4;
    currentChannel = c;
    status = EncodePlane(view, streams[c], c);
    if (status) return status;
  }
  return 0;
}

void ZerotreeCoder::ComputeDescendantMaxima() {
  const std::uint32_t halfW = width / 2, halfH = height / 2;
  // Coefficients outside the top-left quarter have no children inside the plane, so their maxima
  // start at 0.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = (y < halfH ? halfW : 0); x < width; ++x) coefficients[y * width + x].descendantMax = 0;
  // Scanning backwards reaches children, at twice the coordinates, before their parents, so each
  // parent sees its children's finished maxima. Example: children weighted 3, 0, 12 and 5, one of
  // whose descendants reaches 20, give 20.
  for (std::uint32_t y = halfH; y-- > 0;) {
    for (std::uint32_t x = halfW; x-- > 0;) {
      const std::uint32_t first = 2 * y * width + 2 * x;
      std::uint32_t best = 0;
      for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t child = first + childOffset[k];
        const std::uint32_t v = Weighted(child), d = coefficients[child].descendantMax;
        const std::uint32_t m = v > d ? v : d;
        if (m > best) best = m;
      }
      coefficients[y * width + x].descendantMax = best;
    }
  }
}

std::int32_t ZerotreeCoder::EncodePlane(const ChannelLayout& view, ByteStream* stream, std::uint16_t c) {
  const std::uint32_t W = width, H = height;
  for (std::uint32_t y = 0; y < H; ++y) {
    Coefficient* row = coefficients + y * W;
    for (std::uint32_t x = 0; x < W; ++x) {
      const std::int32_t s = LoadSample<std::int16_t>(view.At(x, y));
      // -32768 becomes 32768, which still fits the 16-bit magnitude.
      row[x].magnitude = static_cast<std::uint16_t>(s < 0 ? -s : s);
      row[x].sign = s < 0 ? 1 : 0;
    }
  }
  ComputeDescendantMaxima();

  // Top planes over the 2cw x 2ch block: the low band alone, and the trees below it.
  const std::uint32_t cw = coarseWidth, ch = coarseHeight;
  const std::uint32_t blockW = 2 * cw < W ? 2 * cw : W, blockH = 2 * ch < H ? 2 * ch : H;
  std::uint32_t lowMax = 0, highMax = 0;
  bool anyNegative = false;
  for (std::uint32_t y = 0; y < blockH; ++y) {
    for (std::uint32_t x = 0; x < blockW; ++x) {
      Coefficient& n = coefficients[y * W + x];
      const std::uint32_t v = Weighted(y * W + x);
      if (x < cw && y < ch) {
        // Low-band coefficients are not tree roots, so their maxima are cleared; highMax, through
        // descendantMax, covers every coefficient outside the low band.
        n.descendantMax = 0;
        if (v > lowMax) lowMax = v;
        if (n.sign) anyNegative = true;
      } else {
        const std::uint32_t m = v > n.descendantMax ? v : n.descendantMax;
        if (m > highMax) highMax = m;
      }
    }
  }
  // Example: lowMax 5000 and highMax 300 give top planes 12 and 8, so pass 0 carries the low
  // band's planes 12 down to 9.
  const std::uint32_t lowTop = TopPlane(lowMax), highTop = TopPlane(highMax);

  SymbolCoder& sc = *symbols;
  sc.Attach(stream, W, H, levels, 1);

  // Pass 0: the top planes, the low band's signs and its bits above the trees' top plane.
  sc.PutTopPlanes(lowTop, highTop);
  // One flag saves all the low band's sign bits when none is negative.
  sc.PutBit(anyNegative);
  if (anyNegative)
    for (std::uint32_t y = 0; y < ch; ++y)
      for (std::uint32_t x = 0; x < cw; ++x) sc.PutBit(coefficients[y * W + x].sign);
  for (std::uint32_t p = lowTop; p > highTop; --p)
    for (std::uint32_t y = 0; y < ch; ++y)
      for (std::uint32_t x = 0; x < cw; ++x) {
        const Coefficient& n = coefficients[y * W + x];
        sc.PutBit(static_cast<std::int32_t>(n.magnitude & PlaneMask(p, n.shift)));
      }
  settledCount = 0;
  newCount = 0;
  // Low-band coefficients start in the settled list, so each later pass refines them; DecodePlane
  // seeds the same list in the same order.
  for (std::uint32_t y = 0; y < ch; ++y)
    for (std::uint32_t x = 0; x < cw; ++x) significant[settledCount++] = y * W + x;
  std::uint32_t written = sc.BytesWritten();
  RecordPass(c, 0, written);
  std::uint32_t pass = 1;

  // One pass per bit plane down to the stop plane.
  const std::uint32_t stop = StopPlane(c);
  // Preset so that the threshold after the loop is 2^highTop when highTop lies below the stop
  // plane and no pass runs.
  upperBound = 1u << (highTop + 1);
  // A signed counter lets the loop end at stop plane 0 and skip entirely when highTop is below the
  // stop plane.
  for (std::int32_t p = static_cast<std::int32_t>(highTop); p >= static_cast<std::int32_t>(stop); --p) {
    threshold = 1u << p;
    upperBound = threshold << 1;
    const std::uint32_t T = threshold;
    for (std::uint32_t r = 0; r < rootCount; ++r) {
      std::uint32_t x, y;
      RootPosition(r, &x, &y);
      const std::uint32_t v = Weighted(y * W + x);
      // A root is flagged when a descendant that is not yet significant reaches T, or when the
      // root itself lands in [T, 2T). CodeTree lowers the maxima as descendants turn significant,
      // so those no longer flag the root.
      rootFlags[r] = coefficients[y * W + x].descendantMax >= T || (v >= T && v < 2 * T);
      sc.PutBit(rootFlags[r]);
    }
    // The position context restarts at 0 each pass, then follows the last significant node coded.
    context = 0;
    for (std::uint32_t r = 0; r < rootCount; ++r) {
      if (!rootFlags[r]) continue;
      std::uint32_t x, y;
      RootPosition(r, &x, &y);
      CodeTree(x, y, PositionRecord{x, y, 0, 0});
    }
    sc.PutEndOfPass(context);
    // Only coefficients settled before this pass are refined, one bit per band that has a bit at
    // p. The ones found in this pass join the list afterwards, because significance already
    // implies their bit p.
    for (std::uint32_t k = 0; k < settledCount; ++k) {
      const Coefficient& n = coefficients[significant[k]];
      if (static_cast<std::uint32_t>(p) >= n.shift)
        sc.PutBit(static_cast<std::int32_t>(n.magnitude & PlaneMask(static_cast<std::uint32_t>(p), n.shift)));
    }
    settledCount += newCount;
    newCount = 0;
    const std::uint32_t now = sc.BytesWritten();
    RecordPass(c, pass++, now - written);
    written = now;
  }
  // Leaves threshold at the last plane coded, or at 2^highTop when no pass ran.
  threshold = upperBound >> 1;

  if (!truncate) {
    const std::int32_t status = CodeTail(highTop, stop, true);
    // On a tail failure the stream is still flushed, but the tail's status is returned.
    if (status) {
      sc.Flush();
      return status;
    }
    const std::uint32_t now = sc.BytesWritten();
    RecordPass(c, pass++, now - written);
  }
  return sc.Flush();
}

void ZerotreeCoder::CodeTree(std::uint32_t x, std::uint32_t y, const PositionRecord& q) {
  const std::uint32_t index = y * width + x;
  Coefficient& n = coefficients[index];
  const std::uint32_t T = threshold;
  const std::uint32_t v = Weighted(index);
  // A node becomes significant in the pass where its weighted magnitude first reaches T. Its
  // position, sign and list entry are written then, and its sibling pattern becomes the context
  // for the next position.
  if (v >= T && v < 2 * T) {
    symbols->PutPosition(q, context);
    symbols->PutBit(n.sign);
    significant[settledCount + newCount++] = index;
    context = SiblingPattern(q);
  }
  // Descent happens only while some descendant that is not yet significant reaches T; leaves have
  // maximum 0, so recursion stops at the tree's depth.
  if (n.descendantMax >= T) {
    const std::uint32_t first = 2 * y * width + 2 * x;
    std::uint32_t best = 0;
    for (std::uint32_t k = 0; k < 4; ++k) {
      CodeTree(2 * x + (k & 1), 2 * y + (k >> 1), PositionRecord{q.x, q.y, q.depth + 1, 4 * q.index + k});
      const std::uint32_t child = first + childOffset[k];
      const std::uint32_t cv = Weighted(child), d = coefficients[child].descendantMax;
      // The maximum is rebuilt without any child now at or above T, keeping it below T for the
      // next plane. Example: with T = 16, children weighted 20, 9, 0 and 3 with maxima 0, 14, 0
      // and 0 leave 14.
      const std::uint32_t still = cv < T ? cv : 0;
      const std::uint32_t m = still > d ? still : d;
      if (m > best) best = m;
    }
    n.descendantMax = best;
  }
}

std::int32_t ZerotreeCoder::Decode(ByteStream** streams, const PixelRegion& region) {
  const std::int32_t check = CheckRegion(region);
  if (check) return check;
  std::int32_t status = PreparePlane(static_cast<std::uint32_t>(region.Width()),
                                     static_cast<std::uint32_t>(region.Height()));
  if (status) return status;
  for (std::uint16_t c = 0; c < region.channelCount; ++c) {
    ChannelLayout view;
    if (!streams[c] || !view.Set(region, c)) return 4;
    currentChannel = c;
    status = DecodePlane(view, streams[c], c);
    // A channel returning 3 does not stop decoding: the next channel still runs and Decode returns
    // 0.
    if (status != 0 && status != 3) return status;
  }
  return 0;
}

std::int32_t ZerotreeCoder::DecodePlane(const ChannelLayout& view, ByteStream* stream, std::uint16_t c) {
  const std::uint32_t W = width, H = height;
  const std::uint32_t cw = coarseWidth, ch = coarseHeight;
  // Only magnitude and sign are cleared; the band shifts from PreparePlane stay, and decoding
  // never reads descendantMax.
  for (std::uint32_t i = 0, n = W * H; i < n; ++i) {
    coefficients[i].magnitude = 0;
    coefficients[i].sign = 0;
  }
  stream->Seek(0);
  SymbolCoder& sc = *symbols;
  sc.Attach(stream, W, H, levels, 0);

  std::int32_t status = 0;
  settledCount = 0;
  newCount = 0;
  for (std::uint32_t y = 0; y < ch; ++y)
    for (std::uint32_t x = 0; x < cw; ++x) significant[settledCount++] = y * W + x;
  std::uint32_t lowTop = 0, highTop = 0;
  std::int32_t anyNegative = 0;
  auto pass0 = [&]() -> std::int32_t {
    std::int32_t s = sc.GetTopPlanes(&lowTop, &highTop);
    if (s) return s;
    // Top planes above kMaxTopPlane fail with 4, keeping 1u << (highTop + 1) and the plane masks
    // within 32 bits.
    if (lowTop > kMaxTopPlane || highTop > kMaxTopPlane) return 4;
    if ((s = sc.GetBit(&anyNegative)) != 0) return s;
    if (anyNegative)
      for (std::uint32_t y = 0; y < ch; ++y)
        for (std::uint32_t x = 0; x < cw; ++x) {
          std::int32_t bit = 0;
          if ((s = sc.GetBit(&bit)) != 0) return s;
          coefficients[y * W + x].sign = static_cast<std::uint8_t>(bit);
        }
    for (std::uint32_t p = lowTop; p > highTop; --p)
      for (std::uint32_t y = 0; y < ch; ++y)
        for (std::uint32_t x = 0; x < cw; ++x) {
          std::int32_t bit = 0;
          if ((s = sc.GetBit(&bit)) != 0) return s;
          Coefficient& n = coefficients[y * W + x];
          if (bit) n.magnitude = static_cast<std::uint16_t>(n.magnitude | PlaneMask(p, n.shift));
        }
    return 0;
  };
  // If pass 0 fails no pass runs, but the partly filled coefficients are still written out below.
  status = pass0();

  bool interrupted = false;
  const std::uint32_t stop = StopPlane(c);
  if (status == 0) {
    upperBound = 1u << (highTop + 1);
    for (std::int32_t p = static_cast<std::int32_t>(highTop); p >= static_cast<std::int32_t>(stop); --p) {
      threshold = 1u << p;
      upperBound = threshold << 1;
      std::uint32_t refined = 0;
      status = DecodePass(static_cast<std::uint32_t>(p), &refined);
      if (status) {
        // A failed pass ends the plane: the known coefficients take midpoint values and the tail
        // is skipped.
        CompleteInterruptedPass(static_cast<std::uint32_t>(p), refined);
        interrupted = true;
        break;
      }
      settledCount += newCount;
      newCount = 0;
    }
    threshold = upperBound >> 1;
  }
  if (status == 0 && !interrupted)
    status = CodeTail(highTop, stop, false);

  for (std::uint32_t y = 0; y < H; ++y) {
    const Coefficient* row = coefficients + y * W;
    for (std::uint32_t x = 0; x < W; ++x) {
      const std::int32_t m = row[x].magnitude;
      StoreSample<std::int16_t>(view.At(x, y), row[x].sign ? -m : m);
    }
  }
  const std::int32_t flushed = sc.Flush();
  // Statuses 0 and 3 yield the flush status; any other error takes precedence over it.
  return status == 0 || status == 3 ? flushed : status;
}

std::int32_t ZerotreeCoder::DecodePass(std::uint32_t p, std::uint32_t* refined) {
  SymbolCoder& sc = *symbols;
  const std::uint32_t W = width;
  const std::uint32_t T = threshold;
  std::int32_t status;
  for (std::uint32_t r = 0; r < rootCount; ++r) {
    std::int32_t bit = 0;
    if ((status = sc.GetBit(&bit)) != 0) return status;
    rootFlags[r] = static_cast<std::uint8_t>(bit);
  }
  std::uint32_t root = 0;
  while (root < rootCount && !rootFlags[root]) ++root;
  PositionRecord pos;
  if (root < rootCount) {
    RootPosition(root, &pos.x, &pos.y);
  }
  for (;;) {
    const std::uint32_t pattern = root < rootCount ? SiblingPattern(pos) : 0;
    std::int32_t nextRoot = 0;
    status = sc.GetPosition(&pos, &nextRoot, pattern);
    if (status == kEndOfPass) break;
    if (status) return status;
    // Every position must name a coefficient of a flagged tree that is not yet significant.
    if (root >= rootCount) return 4;
    if (nextRoot) {
      do ++root;
      while (root < rootCount && !rootFlags[root]);
      if (root >= rootCount) return 4;
      RootPosition(root, &pos.x, &pos.y);
    }
    // A position is accepted only if the depth is below the level count and the index lies inside
    // the 4^depth span. It must also lie in the plane outside the low band, on a coefficient not
    // yet significant, with plane p at most 15 bits above the band's weight.
    if (pos.depth >= levels || pos.index >= (1u << (2 * pos.depth))) return 4;
    const std::uint32_t x = NodeX(pos), y = NodeY(pos);
    if (x >= width || y >= height || (x < coarseWidth && y < coarseHeight)) return 4;
    Coefficient& n = coefficients[y * W + x];
    if (n.magnitude != 0 || p < n.shift || p - n.shift > 15) return 4;
    std::int32_t sign = 0;
    if ((status = sc.GetBit(&sign)) != 0) return status;
    n.sign = static_cast<std::uint8_t>(sign);
    // Only plane p's bit is set: p = 9 with shift 2 gives magnitude 128, weighted exactly T = 512.
    n.magnitude = static_cast<std::uint16_t>(T >> n.shift);
    significant[settledCount + newCount++] = y * W + x;
  }
  // The increment stores the count handled after each entry, skipped ones included, so a read
  // failure at entry k leaves refined at k.
  for (std::uint32_t k = 0; k < settledCount; ++k, *refined = k) {
    Coefficient& n = coefficients[significant[k]];
    if (p < n.shift) continue;
    std::int32_t bit = 0;
    if ((status = sc.GetBit(&bit)) != 0) return status;
    if (bit) n.magnitude = static_cast<std::uint16_t>(n.magnitude | PlaneMask(p, n.shift));
  }
  return 0;
}

void ZerotreeCoder::CompleteInterruptedPass(std::uint32_t p, std::uint32_t refined) {
  // The coefficients already known take the middle of what they may still be: half the
  // plane's weight where bit p was not read, half the next one where it was.
  const std::uint32_t all = settledCount + newCount;
  // Example with p = 6 and shift 1: a settled magnitude of 64 whose bit was not read becomes 96,
  // the middle of 64 to 127. A new one at 32 becomes 48, the middle of 32 to 63.
  for (std::uint32_t k = 0; k < all; ++k) {
    Coefficient& n = coefficients[significant[k]];
    if (n.magnitude == 0 || p < n.shift) continue;
    const bool unread = k >= refined && k < settledCount;
    const std::uint32_t add = unread ? PlaneMask(p, n.shift) : (p > n.shift ? PlaneMask(p - 1, n.shift) : 0);
    n.magnitude = static_cast<std::uint16_t>(n.magnitude | add);
  }
  settledCount = all;
  newCount = 0;
}

}  // namespace ov
