/*
 * Builds the FIF stream's header in a buffer taken from the run's tracker: a fixed little-endian
 * part with resolution, sizes and coding fields, then a kSegmentC0 segment, an optional colour
 * table segment, an information segment and the offset table of every progressive level and region
 * part. FifHeaderLength must match what WriteFifHeader writes byte for byte, which the writer
 * checks before it succeeds. AdjustResolution rescales the output resolution to decimal integers
 * and stores the result in the context. FreeHeaderBuffer releases the buffer that WriteFifHeader
 * leaves in the descriptor.
 */
#include "compressor/stream/FifHeaderWriter.h"

#include <cmath>
#include <cstring>

#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/ProgressReporter.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/stream/FifSegmentTypes.h"

namespace ov::fxenc {
namespace {

using fif::kSegmentC0, fif::kSegmentColours, fif::kSegmentInformation, fif::kSegmentOffsets;

// Appends little-endian values with no bounds check; the buffer must already cover every byte
// written.
class ByteWriter {
 public:
  explicit ByteWriter(std::uint8_t* at) : at_(at) {}
  void U8(std::uint32_t v) { *at_++ = static_cast<std::uint8_t>(v); }
  void U16(std::uint32_t v) { U8(v), U8(v >> 8); }
  void U32(std::uint32_t v) { U16(v), U16(v >> 16); }
  void Bytes(const void* data, std::size_t n) {
    if (n) std::memcpy(at_, data, n);
    at_ += n;
  }
  std::uint8_t* At() const { return at_; }

 private:
  std::uint8_t* at_;
};

// Segment bytes before the offsets: 5 for kSegmentC0, 3 + 5 + 3 per colour for the colour table,
// 19 for the information segment; e.g. 16 colours give 5 + 56 + 19 = 80.
std::uint32_t SegmentBytes(bool colourTable, std::uint32_t colourCount) {
  return 5 + (colourTable ? 3 + 3 * colourCount + 5 : 0) + 19;
}

// Out-of-range doubles saturate instead of being converted, since converting them to an unsigned
// integer is undefined.
std::uint32_t ClampToU32(double v) { return v >= 4294967295.0 ? 0xFFFFFFFFu : v <= 0 ? 0 : static_cast<std::uint32_t>(v); }

}  // namespace

std::uint32_t FifHeaderLength(std::uint32_t regions, bool colourTable, std::uint32_t colourCount) {
  // The offset segment takes 3 bytes of type and length, then a 4-byte offset per level and one
  // per level and region.
  return kFixedHeaderBytes + SegmentBytes(colourTable, colourCount) + 3 + 4 * kStreamLevels * (regions + 1);
}

HeaderResolution AdjustResolution(CompressorContext& context, std::uint32_t paddedWidth) {
  const std::uint32_t X = context.outputX, Y = context.outputY, W = context.width, u = context.unit;
  const std::int32_t e0 = context.exponent;
  // Output units per pixel, rounded to single precision as the stream's writers always did.
  float r = static_cast<float>(static_cast<double>(X) * paddedWidth / W / paddedWidth);
  std::int32_t e;
  // A ratio within 0.00001 above an integer is taken as that integer with exponent 0, but only for
  // unitless output; otherwise e gives r at least four digits, e.g. r 0.5: e = 3, then 0.5 * 10^4
  // = 5000 < 65535 makes e 4 and r 5000.
  if (std::fabs(r - std::trunc(r)) < 0.00001f && u == kUnitless) {
    r = std::floor(r);
    e = 0;
  } else {
    e = 3 - static_cast<std::int32_t>(std::trunc(std::log10(r)));
    if (r * std::pow(10.0, e + 1) < 65535.0) ++e;
  }
  const double scale10 = std::pow(10.0, e);
  r = static_cast<float>(r * scale10);
  // Both resolutions take the same power of ten while the exponent loses e, so value times ten to
  // the exponent is unchanged; the context keeps the adjusted values.
  const std::uint32_t x = ClampToU32(std::trunc(X * scale10)), y = ClampToU32(std::trunc(Y * scale10));
  context.outputX = x;
  context.outputY = y;
  context.exponent = e0 - e;
  const std::uint32_t whole = ClampToU32(std::trunc(r));
  // An odd whole scale other than exactly 1 is lowered by one; e.g. 12345.6 becomes 12344.6,
  // written as 12344.
  if ((whole & 1) && r != 1.0f) r -= 1.0f;
  return HeaderResolution{u, e0 - e, x, y, ClampToU32(std::trunc(r))};
}

std::int32_t WriteFifHeader(CompressorContext& context, HeaderDescriptor& descriptor, std::uint32_t region,
                            std::uint32_t regionCount, bool regionForm) {
  const ImageCodingRecord* record = descriptor.record;
  const CodingSchedule* schedule = descriptor.schedule;
  // The region must exist; a full-picture header needs the record's region count, while the region
  // form may state another.
  if (!record || !schedule || schedule->count == 0 || !record->regions || region >= record->regionCount ||
      regionCount == 0 || (!regionForm && regionCount != record->regionCount))
    return FXENC_UNSUPPORTED_LAYOUT;
  if (descriptor.progressFlag < 0 || descriptor.progressFlag > 2) return FXENC_BAD_PROGRESS_MODE;
  const bool colourTable = context.hasColourTable != 0;
  const std::uint32_t headerLength = FifHeaderLength(regionCount, colourTable, context.colourCount);
  if (headerLength > kLargestHeader) return FXENC_BAD_SEARCH_BOX;

  descriptor.buffer = nullptr;
  descriptor.headerLength = 0;
  // The buffer goes into the descriptor before the first report, so a cancelled call still leaves
  // it for FreeHeaderBuffer; headerLength stays 0 until the header is complete.
  std::uint8_t* buffer = TrackedArray<std::uint8_t>(context.tracker, (4u * regionCount + 224) * 5);
  if (!buffer) return FXENC_NO_MEMORY;
  descriptor.buffer = buffer;

  // A report when the header starts and one when it is written, with the packers' rhythm.
  const bool reports = descriptor.progressFlag != 0;
  if (reports)
    if (const std::int32_t status = ReportProgress(context)) return status;

  const Region& coded = *record->regions[region];
  const ChannelGeometry& g = coded.channel[0];
  const bool oneRegion = regionCount == 1;
  const std::uint32_t paddedWidth = oneRegion ? g.paddedWidth : record->paddedWidth;
  const std::uint32_t paddedHeight = oneRegion ? g.paddedHeight : record->paddedHeight;
  const bool oneChannel = record->channelCount == 1;
  // The region form writes the region's padded size with exponent 0 and the record's coding unit
  // as scale; only the full-picture form rescales, which also changes the context.
  HeaderResolution resolution{kUnitless, 0, g.paddedWidth, g.paddedHeight, record->codingUnit};
  if (!regionForm) resolution = AdjustResolution(context, paddedWidth);

  ByteWriter w(buffer);
  w.Bytes("FIF\1", 4);
  w.U8(resolution.unit);
  w.U8(static_cast<std::uint32_t>(resolution.exponent));
  w.U32(resolution.x);
  w.U32(resolution.y);
  w.U16(headerLength);
  w.U32(headerLength + descriptor.dataLength);
  w.Bytes(oneChannel ? "Y\0\0\0" : "EUV\0", 4);
  w.Bytes(oneChannel ? "Y\0\0\0" : "BGR\0", 4);
  w.U16(resolution.scale);
  w.U16(paddedWidth);
  w.U16(paddedHeight);
  w.U8(schedule->entries[0].channelScale[0]);
  w.U8(schedule->entries[0].channelScale[1]);
  w.U8(record->largestBlockLog2);
  w.U8(record->largestBlockLog2 + 1);
  w.U16(g.paddedWidth);
  w.U16(g.paddedHeight);
  w.U32(record->addressCount);
  w.U32(record->largestRegionCode);
  w.U8(record->codingMode);
  w.U8(colourTable ? 4 : 3);
  w.U16(0);
  w.U8(0);
  w.U8(static_cast<std::uint32_t>(context.quality));

  w.U8(kSegmentC0);
  w.U16(2);
  w.U16(4);
  if (colourTable) {
    w.U8(kSegmentColours);
    w.U16(3 * context.colourCount + 5);
    w.U16(context.colourCount);
    w.U8(8), w.U8(8), w.U8(8);
    w.Bytes(context.colourTable, std::size_t{context.colourCount} * 3);
  }
  w.U8(kSegmentInformation);
  w.U16(16);
  w.Bytes("FTU\0", 4);
  w.U8(1);
  w.U8(1);
  w.U16(8);
  w.U32(descriptor.statedWidth ? descriptor.statedWidth : context.width);
  w.U32(descriptor.statedHeight ? descriptor.statedHeight : context.height);

  // Offsets of each level, then of each region's part of each level, from the stream's
  // first byte: a level holds its shared group, then the regions' groups in index order.
  const std::uint32_t L = kStreamLevels;
  const std::uint32_t* shared = context.run.levelTotals;
  auto part = [&](std::uint32_t i, std::uint32_t l) {
    // In region form every group is the written region's own, whatever i is.
    return regionForm ? coded.levelBytes[l] : record->regions[i]->levelBytes[l];
  };
  w.U8(kSegmentOffsets);
  w.U16(4 * L * (regionCount + 1));
  std::uint64_t levelStart[kStreamLevels];
  // Offsets count from the header's first byte; e.g. headerLength 200, shared[0] 10 and region
  // groups of 30 and 40 put level 0 at 200, its region parts at 210 and 240, and level 1 at 280.
  std::uint64_t at = headerLength;
  for (std::uint32_t l = 0; l < L; ++l) {
    levelStart[l] = at;
    // The sums run in 64 bits but are stored truncated to 32.
    w.U32(static_cast<std::uint32_t>(at));
    at += shared[l];
    for (std::uint32_t i = 0; i < regionCount; ++i) at += part(i, l);
  }
  for (std::uint32_t l = 0; l < L; ++l) {
    std::uint64_t regionStart = levelStart[l] + shared[l];
    for (std::uint32_t i = 0; i < regionCount; ++i) {
      w.U32(static_cast<std::uint32_t>(regionStart));
      regionStart += part(i, l);
    }
  }
  // A length differing from FifHeaderLength fails the call with descriptor.headerLength left 0.
  if (static_cast<std::uint32_t>(w.At() - buffer) != headerLength) return FXENC_UNSUPPORTED_LAYOUT;
  descriptor.headerLength = headerLength;
  return reports ? ReportProgress(context) : FXENC_OK;
}

std::int32_t FreeHeaderBuffer(CompressorContext& context, HeaderDescriptor& descriptor) {
  // A missing buffer also fails; when the tracker refuses, the descriptor keeps its pointer.
  if (!descriptor.buffer || context.tracker.TrackedFree(descriptor.buffer) != FXENC_OK) return FXENC_RELEASE_FAILED;
  descriptor.buffer = nullptr;
  return FXENC_OK;
}

}  // namespace ov::fxenc
