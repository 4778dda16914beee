// The entropy stage of the zerotree coder: one bit stream and every Huffman code of the
// coefficient format, offered as a small vocabulary: raw bits, the top planes of a plane,
// the position of the next newly significant coefficient (the gap in zerotree order,
// coded with one of 81 codes chosen by the previous position), the end of a pass, and the
// symbols of the two lossless tails.
#pragma once

#include <cstdint>

#include "codec/format/BitStream.h"
#include "codec/format/ContextCodeTables.h"
#include "codec/format/HuffmanCodec.h"
#include "pixels/Allocator.h"

namespace ov {

// A node of a coefficient tree: its root's coordinates, its depth below the root and its
// index among the nodes of that depth (child k of node m is 4m + k).
struct PositionRecord {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t depth = 0;
  std::uint32_t index = 0;
};

constexpr std::int32_t kEndOfPass = 128;  // GetPosition: the pass has no further position
constexpr std::uint32_t kDepthClasses = 6;

class SymbolCoder : public LibraryAllocated {
 public:
  SymbolCoder();
  ~SymbolCoder();
  SymbolCoder(const SymbolCoder&) = delete;
  SymbolCoder& operator=(const SymbolCoder&) = delete;

  // Builds the 81 position codes, the block code and the three tail codes: 0, or 1 when
  // memory runs out.
  std::int32_t CreateContextCodecs();
  // Binds the plane's stream (mode 1 writing, 0 reading) and starts afresh. Returns 0.
  std::int32_t Attach(ByteStream* target, std::uint32_t planeWidth, std::uint32_t planeHeight,
                      std::uint32_t planeLevels, std::uint32_t writing);
  // Writing: pads and writes the last byte; reading: gives back the unread whole bytes.
  // Detaches and returns the stream's sticky error.
  std::int32_t Flush();
  // Bits written since Attach, a partly filled byte counting as one byte.
  std::uint32_t BytesWritten() const { return bits.BytesWritten(); }

  // The stream's sticky error; reads answer 3 at the end of the data.
  std::int32_t Status() const { return bits.stream ? bits.stream->error : 0; }
  std::int32_t PutTopPlanes(std::uint32_t a, std::uint32_t b);
  std::int32_t GetTopPlanes(std::uint32_t* a, std::uint32_t* b);
  std::int32_t PutBit(std::int32_t v) {
    bits.PutBit(v);
    return Status();
  }
  std::int32_t GetBit(std::int32_t* v) {
    if (!bits.Ensure(1)) return bits.ReadFailure();
    *v = static_cast<std::int32_t>(bits.GetBits(1));
    bits.Skip(1);
    return 0;
  }
  std::int32_t PutRawBits(std::uint16_t n, std::uint32_t value) {
    bits.PutBits(n, value);
    return Status();
  }
  std::int32_t GetRawBits(std::uint16_t n, std::uint32_t* value) {
    if (!bits.Ensure(n)) return bits.ReadFailure();
    *value = bits.GetBits(n);
    bits.Skip(n);
    return 0;
  }

  // Positions of newly significant coefficients (pattern: the sibling pattern of the
  // previous position). GetPosition answers 0, kEndOfPass or a failure.
  std::int32_t PutPosition(const PositionRecord& q, std::uint32_t pattern);
  std::int32_t GetPosition(PositionRecord* q, std::int32_t* nextRoot, std::uint32_t pattern);
  std::int32_t PutEndOfPass(std::uint32_t pattern);

  // Level-by-level tail.
  void BeginTailLevel(std::uint32_t k);
  std::int32_t PutTailValue(std::int16_t v);
  std::int32_t GetTailValue(std::int16_t* v);
  std::int32_t EndTailLevel();

  // Block tail. b1 is the band's base depth + 1.
  void BeginTailBand(std::uint32_t b1);
  std::int32_t PutBlockPosition(std::uint32_t depth, std::uint32_t index, std::uint32_t* gap);
  // Answers 0 with *ended = 1 at the end-of-band mark, else the node and its gap.
  std::int32_t GetBlockPosition(std::uint32_t* depth, std::uint32_t* index, std::uint32_t* gap,
                                std::int32_t* ended);
  std::int32_t PutEndOfBand();
  std::int32_t PutBlock(const std::uint32_t values[4], const std::uint32_t signs[4], std::uint32_t depth,
                        std::uint32_t index, const std::uint32_t flags[4]);
  // Reads a block's values; signs[k] is read only where flags[k] and values[k] != 0.
  std::int32_t GetBlock(std::uint32_t values[4], std::uint32_t signs[4], std::uint32_t depth,
                        std::uint32_t index, const std::uint32_t flags[4]);

  // The context code of a previous position at depth prevDepth with the given pattern.
  static std::uint32_t ContextIndex(std::uint32_t prevDepth, std::uint32_t pattern) {
    return prevDepth == 0 ? 0 : 16 * prevDepth + pattern - 15;
  }

  // Collects position symbols per context (81 x 238 counters) while writing; null: off.
  std::uint32_t* statistics = nullptr;

  ByteStream* stream = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t levels = 0;
  std::uint32_t mode = 0;
  BitStream bits;
  PositionRecord prev;
  std::uint32_t passStart = 1;
  HuffmanCodec* contextCodes = nullptr;  // kContextCodeCount codes, one array
  std::uint32_t directCap[kDepthClasses] = {};
  std::uint32_t firstSymbol[kDepthClasses + 1] = {};
  std::uint32_t escapeBits[kDepthClasses] = {};
  HuffmanCodec blockCode;
  std::uint32_t blockBase = 0;
  std::uint32_t blockNodeLimit = 0;
  std::uint32_t gapBits = 0;
  std::uint32_t tailLevel = 1;
  HuffmanCodec tailCodes[3];  // for tail classes 3, 2 and 1
  std::uint32_t runLength = 0;
  std::uint32_t pendingCount = 0;
  std::int16_t pendingValue = 0;

 private:
  void ReleaseCodes();
  std::int32_t PutSymbol(std::uint32_t context, std::uint32_t symbol);
  HuffmanCodec& TailCode() { return tailCodes[3 - tailLevel]; }
};

}  // namespace ov
