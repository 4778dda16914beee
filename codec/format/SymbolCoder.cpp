/*
 * Implements the entropy vocabulary over one BitStream. Each Put writes bits or Huffman symbols
 * and answers the stream's sticky error, and the matching Get reads the same layout back.
 * Positions are sent as gaps from the previous one, which prev carries between calls, so they must
 * be read in the order they were written. The block tail threads prev through PutBlock and
 * GetBlock in the same way. CreateContextCodecs must succeed before any Huffman-coded call, and
 * Attach resets the per-plane state.
 */
#include "codec/format/SymbolCoder.h"

#include "codec/format/TailCodeTables.h"

namespace ov {

namespace {

// An index at depth `from` brought to depth `to`: its ancestor above, its first
// descendant below.
inline std::uint32_t Bring(std::uint32_t index, std::uint32_t from, std::uint32_t to) {
  // A node has four children, so each depth step is two index bits: index 5 at depth 1 brought to
  // depth 2 is 20, and 22 at depth 2 brought to depth 1 is 5.
  if (from > to) return index >> (2 * (from - to));
  if (to > from) return index << (2 * (to - from));
  return index;
}

// The low bits of a block's four values, the first value's in the top bit.
inline std::uint32_t LowBits(const std::uint32_t values[4]) {
  return (values[0] & 1) << 3 | (values[1] & 1) << 2 | (values[2] & 1) << 1 | (values[3] & 1);
}

inline std::uint32_t BitLength(std::uint32_t v) {
  // Counts the bits v needs, 0 for 0: 127 gives 7, 128 gives 8.
  std::uint32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

}  // namespace

SymbolCoder::SymbolCoder() {
  // Depth class c serves positions of depth c; its gaps run up to 2 * 4^c - 1. Gaps above
  // 63 share one escape symbol and follow in 2c + 1 raw bits.
  firstSymbol[0] = 1;
  // The loop yields firstSymbol 1, 2, 10, 42, 107, 172, 237 and caps 0, 7, 31, 63, 63, 63, leaving
  // symbol 0 for the end of a pass. Only classes 3 to 5, whose limits pass 63, get the extra
  // escape slot. Since 2 * 4^c is 2^(2c+1), the raw field holds any gap up to the limit.
  for (std::uint32_t c = 0; c < kDepthClasses; ++c) {
    const std::uint32_t limit = c == 0 ? 0 : 2 * (1u << (2 * c)) - 1;
    directCap[c] = limit < 63 ? limit : 63;
    escapeBits[c] = 2 * c + 1;
    firstSymbol[c + 1] = firstSymbol[c] + directCap[c] + 1 + (limit > 63 ? 1 : 0);
  }
}

SymbolCoder::~SymbolCoder() {
  if (bits.IsAttached()) bits.Flush();
  ReleaseCodes();
}

void SymbolCoder::ReleaseCodes() {
  delete[] contextCodes;
  contextCodes = nullptr;
}

std::int32_t SymbolCoder::CreateContextCodecs() {
  ReleaseCodes();
  contextCodes = new (std::nothrow) HuffmanCodec[kContextCodeCount];
  if (!contextCodes) return 1;
  for (std::uint32_t j = 0; j < kContextCodeCount; ++j) {
    contextCodes[j].bits = &bits;
    // On failure the partly built array is freed and contextCodes left null.
    if (contextCodes[j].Init(kContextMaxCodeLength[j], kContextCodeCounts[j], kContextSymbolsInOrder[j]) == 1) {
      ReleaseCodes();
      return 1;
    }
  }
  // The fixed tail codes are built here too, where a failure can be reported.
  blockCode.bits = &bits;
  if (blockCode.Init(kBlockCodeMaxLength, kBlockCodeCounts, kBlockCodeSymbolsInOrder) == 1) {
    ReleaseCodes();
    return 1;
  }
  for (HuffmanCodec& code : tailCodes) {
    code.bits = &bits;
    if (code.Init(kTailCodeMaxLength, kTailCodeCounts, kTailCodeSymbolsInOrder) == 1) {
      ReleaseCodes();
      return 1;
    }
  }
  return 0;
}

std::int32_t SymbolCoder::Attach(ByteStream* target, std::uint32_t planeWidth, std::uint32_t planeHeight,
                                 std::uint32_t planeLevels, std::uint32_t writing) {
  stream = target;
  width = planeWidth;
  height = planeHeight;
  levels = planeLevels;
  mode = writing ? 1 : 0;
  prev = PositionRecord();
  passStart = 1;
  runLength = 0;
  pendingCount = 0;
  pendingValue = 0;
  bits.Attach(target, mode);
  return 0;
}

std::int32_t SymbolCoder::Flush() {
  if (!bits.IsAttached()) return stream ? stream->error : 0;
  const std::int32_t status = bits.Flush();
  stream = nullptr;
  return status;
}

std::int32_t SymbolCoder::PutTopPlanes(std::uint32_t a, std::uint32_t b) {
  bits.PutBits(8, a & 0xFF);
  bits.PutBits(8, b & 0xFF);
  return Status();
}

std::int32_t SymbolCoder::GetTopPlanes(std::uint32_t* a, std::uint32_t* b) {
  // Both bytes are made available first, so a short stream fails before either value is consumed.
  if (!bits.Ensure(16)) return bits.ReadFailure();
  *a = bits.GetBits(8);
  bits.Skip(8);
  *b = bits.GetBits(8);
  bits.Skip(8);
  return 0;
}

std::int32_t SymbolCoder::PutSymbol(std::uint32_t context, std::uint32_t symbol) {
  if (statistics) ++statistics[context * kPositionSymbolCount + symbol];
  contextCodes[context].Encode(static_cast<std::uint8_t>(symbol));
  return Status();
}

std::int32_t SymbolCoder::PutPosition(const PositionRecord& q, std::uint32_t pattern) {
  // The first position of a pass is measured from the root of its own tree, at depth 0.
  if (passStart) {
    passStart = 0;
    prev = PositionRecord{q.x, q.y, 0, 0};
  }
  const std::uint32_t d = q.depth;
  std::uint32_t gap = 0;
  if (d != 0) {
    // A position in the next flagged tree counts 4^d further on.
    const std::uint32_t m = q.index + ((q.x != prev.x || q.y != prev.y) ? (1u << (2 * d)) : 0u);
    // A previous position not shallower than d has already passed its depth-d ancestor, hence the
    // minus one. Example: prev at depth 2 index 5 and q at depth 2 index 9 in the same tree give
    // gap 3; prev at depth 1 index 1 and its first child at depth 2 index 4 give gap 0.
    gap = m - Bring(prev.index, prev.depth, d) - (prev.depth >= d ? 1u : 0u);
  }
  const bool escaped = gap > directCap[d];
  // At depth 3, gap 100 passes the cap 63, so symbol 106 (42 + 63 + 1) is sent and 100 follows in
  // 7 raw bits.
  const std::uint32_t symbol = escaped ? firstSymbol[d] + directCap[d] + 1 : firstSymbol[d] + gap;
  PutSymbol(ContextIndex(prev.depth, pattern), symbol);
  if (escaped) bits.PutBits(static_cast<std::uint16_t>(escapeBits[d]), gap);
  prev = q;
  return Status();
}

std::int32_t SymbolCoder::PutEndOfPass(std::uint32_t pattern) {
  // When no position was written in this pass, the end symbol uses context 0 instead of one chosen
  // by the previous pass.
  if (passStart) prev.depth = 0;
  PutSymbol(ContextIndex(prev.depth, pattern), 0);
  passStart = 1;
  return Status();
}

std::int32_t SymbolCoder::GetPosition(PositionRecord* q, std::int32_t* nextRoot, std::uint32_t pattern) {
  if (passStart) prev = *q;
  std::uint32_t s = 0;
  const std::int32_t status = contextCodes[ContextIndex(prev.depth, pattern)].DecodeSymbol(&s);
  if (status) return status;
  if (s == 0) {
    passStart = 1;
    return kEndOfPass;
  }
  // Symbol 1 is a root: at pass start the caller's own, later the next one.
  if (s == 1) {
    *nextRoot = passStart ? 0 : 1;
    q->depth = 0;
    q->index = 0;
  } else {
    // The scan finds the class whose range holds s: s = 50 falls in class 3 (42 to 106) with gap
    // 8.
    std::uint32_t c = kDepthClasses - 1;
    while (s < firstSymbol[c]) --c;
    std::uint32_t gap = s - firstSymbol[c];
    if (gap > directCap[c] + 1) return 4;  // symbol 237 is never sent
    if (gap == directCap[c] + 1) {
      std::uint32_t raw = 0;
      const std::int32_t r = GetRawBits(static_cast<std::uint16_t>(escapeBits[c]), &raw);
      if (r) return r;
      gap = raw;
    }
    if (prev.depth >= c) gap += 1;
    std::uint32_t index = Bring(q->index, q->depth, c) + gap;
    const std::uint32_t nextTree = 1u << (2 * c);
    *nextRoot = 0;
    // An index reaching 4^c marks the writer's step into the next tree: at c = 1, index 4 becomes
    // 0 with nextRoot 1.
    if (index & nextTree) {
      index &= ~nextTree;
      *nextRoot = 1;
    }
    q->index = index;
    q->depth = c;
  }
  passStart = 0;
  prev = *q;
  return 0;
}

void SymbolCoder::BeginTailLevel(std::uint32_t k) {
  tailLevel = k < 1 ? 1 : k > 3 ? 3 : k;
  runLength = 0;
  pendingCount = 0;
  pendingValue = 0;
}

std::int32_t SymbolCoder::PutTailValue(std::int16_t v) {
  if (v == 0) {
    ++runLength;
    return Status();
  }
  const std::uint32_t a = static_cast<std::uint32_t>(v < 0 ? -v : v);
  const std::uint32_t r = runLength;
  const bool longRun = r > 8;
  std::uint32_t symbol;
  switch (tailLevel) {
    // Class 3 packs runs up to 8 with the magnitude as 7 * r + a - 1: run 2 before -3 gives symbol
    // 16, then sign bit 1. Longer runs send 62 + a, then a flag and the run in 7 bits below 128,
    // else 25.
    case 3: symbol = longRun ? 62 + a : 7 * r + a - 1; break;
    case 2: symbol = longRun ? 26 + a : 3 * r + a - 1; break;
    default: symbol = longRun ? 9 : r; break;
  }
  TailCode().Encode(static_cast<std::uint8_t>(symbol));
  if (longRun) {
    if (r < 128) {
      bits.PutBits(1, 0);
      bits.PutBits(7, r);
    } else {
      bits.PutBits(1, 1);
      bits.PutBits(25, r);
    }
  }
  bits.PutBit(v < 0);
  runLength = 0;
  return Status();
}

std::int32_t SymbolCoder::GetTailValue(std::int16_t* v) {
  if (pendingCount == 0) {
    std::uint32_t s = 0;
    std::int32_t status = TailCode().DecodeSymbol(&s);
    if (status) return status;
    std::uint32_t r = 0, a = 1;
    bool longRun = false;
    switch (tailLevel) {
      case 3:
        longRun = s >= 63;
        // Reverses the packing: 16 gives r = 2, a = 3.
        if (longRun) a = s - 62; else r = s / 7, a = s - 7 * r + 1;
        break;
      case 2:
        longRun = s >= 27;
        if (longRun) a = s - 26; else r = s / 3, a = s - 3 * r + 1;
        break;
      default:
        longRun = s == 9;
        if (!longRun) r = s;
        break;
    }
    if (longRun) {
      std::uint32_t wide = 0;
      if ((status = GetRawBits(1, &wide)) != 0) return status;
      if ((status = GetRawBits(wide ? 25 : 7, &r)) != 0) return status;
    }
    std::uint32_t sign = 0;
    if ((status = GetRawBits(1, &sign)) != 0) return status;
    pendingValue = static_cast<std::int16_t>(sign ? -static_cast<std::int32_t>(a) : static_cast<std::int32_t>(a));
    // The value comes after r zeros: r = 2 sets pendingCount 3, so three calls answer 0, 0 and
    // then the value.
    pendingCount = r + 1;
  }
  *v = pendingCount > 1 ? 0 : pendingValue;
  --pendingCount;
  return 0;
}

std::int32_t SymbolCoder::EndTailLevel() {
  // A run still open at the end is closed by a value the decoder never hands out.
  if (runLength > 0) return PutTailValue(1);
  return Status();
}

void SymbolCoder::BeginTailBand(std::uint32_t b1) {
  blockBase = b1;
  prev.depth = b1;
  prev.index = 0;
  const std::uint64_t nodes = std::uint64_t{width >> 2} * (height >> 2);
  // Long gaps take as many bits as the last index of the (width/4) x (height/4) grid: 64 by 32
  // gives 128 nodes, limit 127, 7 bits. An empty grid gives 0 bits.
  blockNodeLimit = nodes == 0 ? 0 : nodes - 1 > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(nodes - 1);
  gapBits = BitLength(blockNodeLimit);
}

std::int32_t SymbolCoder::PutBlockPosition(std::uint32_t depth, std::uint32_t index, std::uint32_t* gap) {
  const std::uint32_t base = blockBase - 1;
  *gap = index - Bring(prev.index, prev.depth, depth);
  // The field gives depths blockBase - 1 to blockBase + 1 as 0 to 2, leaving 3 for the end-of-band
  // mark; gaps under 4 then cost 3 bits, others 1 + gapBits.
  bits.PutBits(2, depth - base);
  if (*gap < 4) {
    bits.PutBits(1, 1);
    bits.PutBits(2, *gap);
  } else {
    bits.PutBits(1, 0);
    bits.PutBits(static_cast<std::uint16_t>(gapBits), *gap);
  }
  return Status();
}

std::int32_t SymbolCoder::GetBlockPosition(std::uint32_t* depth, std::uint32_t* index, std::uint32_t* gap,
                                           std::int32_t* ended) {
  std::uint32_t field = 0, isShort = 0;
  std::int32_t status = GetRawBits(2, &field);
  if (status) return status;
  *ended = field == 3;
  if (*ended) return 0;
  if ((status = GetRawBits(1, &isShort)) != 0) return status;
  if ((status = GetRawBits(isShort ? 2 : static_cast<std::uint16_t>(gapBits), gap)) != 0) return status;
  *depth = blockBase - 1 + field;
  *index = Bring(prev.index, prev.depth, *depth) + *gap;
  // prev is not moved here; GetBlock with this node moves it, so each position must be followed by
  // its block.
  return 0;
}

std::int32_t SymbolCoder::PutEndOfBand() {
  bits.PutBits(2, 3);
  return Status();
}

std::int32_t SymbolCoder::PutBlock(const std::uint32_t values[4], const std::uint32_t signs[4], std::uint32_t depth,
                                   std::uint32_t index, const std::uint32_t flags[4]) {
  prev.depth = depth;
  prev.index = index;
  const std::uint32_t r = depth - (blockBase - 1);
  if (r == 0) {
    bits.PutBits(4, LowBits(values));
  } else {
    // At r 1 the symbol holds each value's two low bits, value k at bits 2k; at r 2 it holds bits
    // 1 and 2, and bit 0 follows raw. Values {5, 0, 2, 3} at r 2 give symbol 82, then low bits
    // 1001.
    const std::uint32_t high = r == 1 ? 0 : 1;
    std::uint32_t symbol = 0;
    for (std::uint32_t k = 0; k < 4; ++k) symbol |= ((values[k] >> high) & 3) << (2 * k);
    blockCode.Encode(static_cast<std::uint8_t>(symbol));
    if (high) bits.PutBits(4, LowBits(values));
  }
  for (std::uint32_t k = 0; k < 4; ++k)
    if (flags[k] && values[k] != 0) bits.PutBit(static_cast<std::int32_t>(signs[k]));
  return Status();
}

std::int32_t SymbolCoder::GetBlock(std::uint32_t values[4], std::uint32_t signs[4], std::uint32_t depth,
                                   std::uint32_t index, const std::uint32_t flags[4]) {
  prev.depth = depth;
  prev.index = index;
  const std::uint32_t r = depth - (blockBase - 1);
  // A depth below the base wraps the unsigned subtraction and fails here too, as corrupt data.
  if (r > 2) return 4;
  std::int32_t status;
  std::uint32_t low = 0;
  if (r == 0) {
    if ((status = GetRawBits(4, &low)) != 0) return status;
    for (std::uint32_t k = 0; k < 4; ++k) values[k] = (low >> (3 - k)) & 1;
  } else {
    std::uint32_t symbol = 0;
    if ((status = blockCode.DecodeSymbol(&symbol)) != 0) return status;
    for (std::uint32_t k = 0; k < 4; ++k) values[k] = (symbol >> (2 * k)) & 3;
    if (r == 2) {
      if ((status = GetRawBits(4, &low)) != 0) return status;
      for (std::uint32_t k = 0; k < 4; ++k) values[k] = values[k] << 1 | ((low >> (3 - k)) & 1);
    }
  }
  for (std::uint32_t k = 0; k < 4; ++k) {
    signs[k] = 0;
    if (flags[k] && values[k] != 0) {
      std::uint32_t sign = 0;
      if ((status = GetRawBits(1, &sign)) != 0) return status;
      signs[k] = sign;
    }
  }
  return 0;
}

}  // namespace ov
