// The plane codec of continuous-tone tiles: the S+P wavelet coefficients of each plane
// become an embedded bit stream of passes: the top planes and the coarsest band (pass 0),
// one pass per bit plane from the most significant down to the channel's stop plane, and
// in lossless mode a last pass (the tail) with every remaining low bit. Any prefix of a
// plane's bytes decodes to a coarser tile.
#pragma once

#include <cstdint>

#include "codec/format/ChannelLayout.h"
#include "codec/format/PlaneCodec.h"
#include "codec/format/SymbolCoder.h"

namespace ov {

struct Coefficient {
  std::uint16_t magnitude;      // absolute value (decoder: the bits known so far)
  std::uint8_t sign;            // 1 when negative
  std::uint8_t shift;           // weight exponent of the coefficient's band
  std::uint32_t descendantMax;  // encoder: largest weighted magnitude of the not yet
                                // significant descendants
};
static_assert(sizeof(Coefficient) == 8, "one small record per coefficient");

class ZerotreeCoder : public PlaneCodec {
 public:
  ZerotreeCoder();
  ~ZerotreeCoder() override;

  void SetSize(std::uint32_t width, std::uint32_t height) override;
  std::int32_t Allocate() override;
  void Free() override;
  // 4 for a region larger than the allocated size, of another sample size than 2 bytes
  // or with more than 24 channels.
  std::int32_t Encode(const PixelRegion& region, ByteStream** streams) override;
  std::int32_t Decode(ByteStream** streams, const PixelRegion& region) override;
  // Stop planes above 3 are taken as 3: the tails hold at most 3 low bits.
  void SetStopPlanes(std::uint16_t count, const std::uint32_t* planes);

  SymbolCoder* Symbols() const { return symbols; }

  std::uint32_t allocWidth = 0, allocHeight = 0;
  std::uint32_t width = 0, height = 0;
  std::uint32_t shiftWidth = 0, shiftHeight = 0;
  std::uint32_t levels = 0;
  std::uint32_t coarseWidth = 0, coarseHeight = 0;
  Coefficient* coefficients = nullptr;
  std::uint32_t* significant = nullptr;  // indexes into coefficients
  std::uint32_t settledCount = 0;
  std::uint32_t newCount = 0;
  std::uint8_t* rootFlags = nullptr;
  std::uint32_t rootCount = 0, rootCapacity = 0;
  std::uint32_t threshold = 0, upperBound = 0;
  SymbolCoder* symbols = nullptr;
  std::uint32_t context = 0;
  std::uint32_t stopPlane[kMaxCodecChannels];
  std::uint32_t childOffset[4] = {};
  std::uint32_t truncate = 0;  // 1: "Visually Lossless", no tail
  std::uint16_t currentChannel = 0;

 private:
  std::int32_t CheckRegion(const PixelRegion& region) const;
  std::int32_t PreparePlane(std::uint32_t w, std::uint32_t h);
  void FillShifts();
  std::uint32_t StopPlane(std::uint16_t c) const { return stopPlane[c] > 3 ? 3 : stopPlane[c]; }
  void RootPosition(std::uint32_t r, std::uint32_t* x, std::uint32_t* y) const;
  std::uint32_t NodeX(const PositionRecord& q) const;
  std::uint32_t NodeY(const PositionRecord& q) const;
  std::uint32_t Weighted(std::uint32_t index) const {
    return std::uint32_t{coefficients[index].magnitude} << coefficients[index].shift;
  }
  bool WasSignificant(const PositionRecord& q) const;
  std::uint32_t SiblingPattern(const PositionRecord& q) const;
  void RecordPass(std::uint16_t c, std::uint32_t pass, std::uint32_t bytes);

  std::int32_t EncodePlane(const ChannelLayout& view, ByteStream* stream, std::uint16_t c);
  void ComputeDescendantMaxima();
  void CodeTree(std::uint32_t x, std::uint32_t y, const PositionRecord& q);
  std::int32_t DecodePlane(const ChannelLayout& view, ByteStream* stream, std::uint16_t c);
  std::int32_t DecodePass(std::uint32_t p, std::uint32_t* refined);
  void CompleteInterruptedPass(std::uint32_t p, std::uint32_t refined);

  // The lossless tail (ZerotreeTail.cpp).
  std::int32_t CodeTail(std::uint32_t highTop, std::uint32_t stop, bool writing);
  std::int32_t EncodeLevelTail(std::int32_t p);
  std::int32_t DecodeLevelTail(std::int32_t p);
  template <class Visit>
  void ScanTailLevel(std::uint32_t e, Visit visit) const;
  std::int32_t CodeBlockTail(std::uint32_t stop, bool writing);
};

}  // namespace ov
