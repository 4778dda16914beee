#include "platform/fxdec32/FifStreamHeader.h"

#include <cstring>

#include "compressor/Fxenc32.h"
#include "compressor/stream/FifSegmentTypes.h"
#include "compressor/stream/LsbBitReader.h"

namespace ov::fxdec {
namespace {

using fif::kSegmentC0, fif::kSegmentColours, fif::kSegmentInformation, fif::kSegmentOffsets;

// Little-endian fields inside the first end bytes, through the stream's one bounded reader
// (lowest bit first, so multi-byte fields come out little-endian): a read past the end
// gives zeros and sticks as a failure.
class HeaderReader {
 public:
  HeaderReader(const std::uint8_t* data, std::size_t end) : bits_(data, end) {}
  std::uint32_t U8() { return bits_.ReadBits(8); }
  std::uint32_t U16() { return bits_.ReadBits(16); }
  std::uint32_t U32() { return bits_.ReadBits(32); }
  bool Bytes(void* out, std::size_t n) {
    std::uint8_t* to = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<std::uint8_t>(bits_.ReadBits(8));
    return !bits_.Overrun();
  }
  void Skip(std::size_t n) { bits_.SkipBits(static_cast<std::uint32_t>(8 * n)); }
  std::size_t At() const { return static_cast<std::size_t>(bits_.Position() / 8); }
  bool Failed() const { return bits_.Overrun(); }

 private:
  fxenc::LsbBitReader bits_;
};

bool Multiple16(std::uint32_t v) { return v != 0 && v % 16 == 0; }

// Whether a stated side can be the real pixels of regions with these padded sides: all of
// the first ones and at least one of the last, which the coder pads by up to 31 (a region
// of 64, the least it pads to, by up to 63).
bool CoversSide(std::uint32_t side, std::uint32_t whole, std::uint32_t last) {
  const std::uint32_t before = whole - last;
  if (side <= before || side > whole) return false;
  return whole - side < 32 || last <= 64;
}

// The picture size the information segment states, against the regions: in a region's
// own first-pass stream (coding mode 1, one region) the whole picture's, a size the coder
// takes whose padded sides this region fits in; in a picture's stream what its regions cover.
bool StatedSizeFits(const FifStreamHeader& h) {
  if (!h.StoresSize()) return true;
  const RegionRect& last = h.regions.back();
  if (h.codingMode == 1 && h.RegionCount() == 1) {
    const auto padded = [](std::uint32_t side) { return side < 64 ? 64 : (side + 31) / 32 * 32; };
    return FxencPictureSizeSupported(h.width, h.height) && last.width <= padded(h.width) &&
           last.height <= padded(h.height);
  }
  return CoversSide(h.width, h.paddedWidth, last.width) && CoversSide(h.height, h.paddedHeight, last.height);
}

}  // namespace

SideSplit SplitSide(std::uint32_t paddedSide, std::uint32_t regionSide) {
  const std::uint32_t count = (paddedSide + regionSide - 1) / regionSide;
  return SideSplit{count, paddedSide - (count - 1) * regionSide};
}

FxdStatus ProbeFif(const std::uint8_t* data, std::size_t size, bool* isFif) {
  *isFif = false;
  if (!data || size < 4 || std::memcmp(data, "FIF", 3) != 0) return kFxdOk;
  *isFif = true;
  if (data[3] == 0) return kFxdOlderVersion;
  if (data[3] > 1) return kFxdNewerVersion;
  return kFxdOk;
}

FxdStatus ParseFifHeader(const std::uint8_t* data, std::size_t size, FifStreamHeader* out) {
  if (!data || size < 4) return kFxdIncomplete;
  bool isFif = false;
  if (const FxdStatus status = ProbeFif(data, size, &isFif)) return status;
  if (!isFif) return kFxdNotFif;
  if (size < kFixedHeaderBytes) return kFxdIncomplete;

  FifStreamHeader h;
  HeaderReader r(data, kFixedHeaderBytes);
  h.version = (r.Skip(3), r.U8());
  h.unit = r.U8();
  h.exponent = static_cast<std::int8_t>(r.U8());
  h.xResolution = r.U32();
  h.yResolution = r.U32();
  h.headerLength = r.U16();
  h.streamLength = r.U32();
  char colourSpace[4], sourceOrder[4];
  r.Bytes(colourSpace, 4);
  r.Bytes(sourceOrder, 4);
  h.scale = r.U16();
  h.paddedWidth = r.U16();
  h.paddedHeight = r.U16();
  h.channelScale[0] = r.U8();
  h.channelScale[1] = h.channelScale[2] = r.U8();
  const std::uint32_t largestLog2 = r.U8(), levels = r.U8();
  h.regionWidth = r.U16();
  h.regionHeight = r.U16();
  h.addressCount = r.U32();
  h.largestRegionCode = r.U32();
  h.codingMode = r.U8();
  const std::uint32_t segments = r.U8();
  r.Skip(3);
  h.quality = r.U8();

  if (h.headerLength < kFixedHeaderBytes) return kFxdDamaged;
  if (size < h.headerLength) return kFxdIncomplete;
  if (std::memcmp(colourSpace, "EUV\0", 4) == 0)
    h.channels = 3;
  else if (std::memcmp(colourSpace, "Y\0\0\0", 4) == 0)
    h.channels = 1;
  else
    return kFxdDamaged;
  // The level layout is fixed: 16x16 top blocks, five levels.
  if (largestLog2 != 4 || levels != kLevels) return kFxdDamaged;
  if (h.codingMode != 1 && h.codingMode != 16) return kFxdDamaged;
  for (std::uint32_t s : h.channelScale)
    if (s != 2 && s != 4) return kFxdDamaged;
  if (!Multiple16(h.paddedWidth) || !Multiple16(h.paddedHeight) || !Multiple16(h.regionWidth) ||
      !Multiple16(h.regionHeight) || h.regionWidth > h.paddedWidth || h.regionHeight > h.paddedHeight)
    return kFxdDamaged;

  // Segments, up to the header's end.
  HeaderReader s(data, h.headerLength);
  s.Skip(kFixedHeaderBytes);
  bool offsets = false;
  for (std::uint32_t k = 0; k < segments && !offsets; ++k) {
    const std::uint32_t tag = s.U8(), length = s.U16();
    if (s.Failed() || length > h.headerLength - s.At()) return kFxdDamaged;
    const std::size_t next = s.At() + length;
    switch (tag) {
      case kSegmentColours: {
        const std::uint32_t n = s.U16();
        if (n > 256 || length != 3 * n + 5) return kFxdDamaged;
        s.Skip(3);
        h.hasColours = true;
        h.colourCount = n;
        s.Bytes(h.colours, std::size_t{n} * 3);
        break;
      }
      case kSegmentInformation: {
        char magic[4];
        if (length < 16 || !s.Bytes(magic, 4) || std::memcmp(magic, "FTU\0", 4) != 0) return kFxdDamaged;
        s.Skip(4);
        h.width = s.U32();
        h.height = s.U32();
        // 0 x 0 states no size; one side 0 contradicts itself.
        if ((h.width == 0) != (h.height == 0)) return kFxdDamaged;
        break;
      }
      case kSegmentOffsets: {
        if (length % (4 * kLevels) != 0 || length < 8 * kLevels) return kFxdDamaged;
        const std::uint32_t regions = length / (4 * kLevels) - 1;
        h.columns = SplitSide(h.paddedWidth, h.regionWidth).count;
        h.rows = SplitSide(h.paddedHeight, h.regionHeight).count;
        if (std::uint64_t{h.columns} * h.rows != regions) return kFxdDamaged;
        for (std::uint32_t l = 0; l < kLevels; ++l) h.levelOffsets[l] = s.U32();
        h.levelOffsets[kLevels] = h.streamLength;
        h.regionOffsets.resize(std::size_t{kLevels} * regions);
        for (std::uint32_t& offset : h.regionOffsets) offset = s.U32();
        offsets = true;
        break;
      }
      case kSegmentC0:
      default:
        break;
    }
    if (s.Failed() || s.At() > next) return kFxdDamaged;
    s.Skip(next - s.At());
  }
  if (!offsets || s.Failed() || s.At() != h.headerLength) return kFxdDamaged;

  // The partition: regions of region 0's size in rows and columns, the last ones taking
  // what remains of the padded picture.
  const std::uint32_t lastWidth = SplitSide(h.paddedWidth, h.regionWidth).last;
  const std::uint32_t lastHeight = SplitSide(h.paddedHeight, h.regionHeight).last;
  if (!Multiple16(lastWidth) || !Multiple16(lastHeight)) return kFxdDamaged;
  for (std::uint32_t row = 0; row < h.rows; ++row)
    for (std::uint32_t column = 0; column < h.columns; ++column)
      h.regions.push_back(RegionRect{column * h.regionWidth, row * h.regionHeight,
                                     column + 1 == h.columns ? lastWidth : h.regionWidth,
                                     row + 1 == h.rows ? lastHeight : h.regionHeight});
  if (!StatedSizeFits(h)) return kFxdDamaged;

  // Offsets: levels in order from the header's end, each region's group inside its level,
  // in order.
  if (h.levelOffsets[0] != h.headerLength || h.streamLength < h.headerLength) return kFxdDamaged;
  for (std::uint32_t l = 0; l < kLevels; ++l) {
    if (h.levelOffsets[l + 1] < h.levelOffsets[l]) return kFxdDamaged;
    std::uint32_t previous = h.levelOffsets[l];
    if (l == 0 && h.GroupStart(0, 0) != h.levelOffsets[0]) return kFxdDamaged;  // level 0 has no shared group
    for (std::uint32_t i = 0; i < h.RegionCount(); ++i) {
      const std::uint32_t start = h.GroupStart(l, i);
      if (start < previous || start > h.levelOffsets[l + 1]) return kFxdDamaged;
      previous = start;
    }
  }
  *out = std::move(h);
  return kFxdOk;
}

}  // namespace ov::fxdec
