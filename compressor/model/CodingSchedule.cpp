/*
 * Builds the per-run list of range classes from a fixed nine-row table. The speed picks how many
 * trailing rows are kept, FillClassDescriptor expands each row, and BuildCodingSchedule also
 * derives the image record's contrast set, level count, largest block and level table.
 * SetRateWeights fills the rate costs from the quality afterwards, and the schedule stays in the
 * tracker until FreeCodingSchedule.
 */
#include "compressor/model/CodingSchedule.h"

#include <cmath>
#include <new>

#include "compressor/interface/CompressorContext.h"
#include "compressor/stream/AddressCodeTable.h"

namespace ov::fxenc {
namespace {

// Indexed by size code. SizeCodeOf inverts it: 16 is code 10 and 8 is code 8, while an unlisted
// size gives code 0, whose size is 0.
constexpr std::uint32_t kBlockSizes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64, 128};

// The full schedule, in its fixed order; a speed class k builds entries k to 8.
struct ClassRow {
  std::uint32_t blockSize, searchKind, isometries;
  std::uint16_t contrastScale;
  std::uint32_t stepDivisor, group, passField;
  std::uint32_t channels[3];
};
constexpr ClassRow kFullSchedule[9] = {
    {16, kSearchLocal, 1, 8, 2, 2, 1, {1, 1, 1}},   {8, kSearchLocal, 4, 8, 2, 2, 1, {1, 1, 1}},
    {8, kSearchGlobal, 4, 12, 2, 2, 1, {1, 1, 1}},  {8, kSearchLocal, 4, 16, 1, 2, 2, {1, 1, 1}},
    {4, kSearchLocal, 4, 12, 2, 3, 1, {1, 1, 1}},   {4, kSearchGlobal, 4, 14, 2, 3, 1, {1, 1, 1}},
    {4, kSearchLocal, 4, 16, 1, 3, 3, {1, 1, 1}},   {2, kSearchLocal, 4, 12, 2, 3, 1, {1, 0, 0}},
    {1, kSearchLocal, 1, 16, 2, 3, 1, {1, 0, 0}},
};
constexpr std::int32_t kOffsetBound = 256;  // grey levels either side
constexpr std::uint32_t kScaleCode = 1;

std::uint32_t CapRate(std::uint64_t cost) { return cost > kRateCap ? kRateCap : static_cast<std::uint32_t>(cost); }

}  // namespace

std::uint32_t SizeCodeOf(std::uint32_t blockSize) {
  for (std::uint32_t code = 0; code < 16; ++code)
    if (kBlockSizes[code] == blockSize) return code;
  return 0;
}

std::uint32_t BlockSizeOfCode(std::uint32_t code) { return code < 16 ? kBlockSizes[code] : 0; }

// Contrast scales in sixteenths, 8..16, map to indices 0..4; any other value shares index 0 with
// 8.
std::uint32_t ContrastScaleIndex(std::uint32_t scale) {
  switch (scale) {
    case 8: return 0;
    case 10: return 1;
    case 12: return 2;
    case 14: return 3;
    case 16: return 4;
    default: return 0;
  }
}

std::uint32_t BitLength(std::uint32_t v) {
  std::uint32_t n = 0;
  while (v) ++n, v >>= 1;
  return n;
}

std::uint32_t LevelBlockSize(std::uint32_t levelIndex) { return levelIndex <= 4 ? 16u >> levelIndex : 0; }

void FillClassDescriptor(ClassDescriptor& e, std::uint32_t sizeCode, std::uint32_t searchKind, std::uint32_t scaleCode,
                         std::int32_t lowerBound, std::int32_t upperBound, std::uint32_t isometryCount,
                         std::uint32_t contrastCount, const std::uint16_t* contrastScales, std::uint32_t stepDivisor,
                         std::uint32_t group, std::uint32_t passField) {
  e.group = group;
  e.sizeCode = sizeCode;
  e.searchKind = searchKind;
  // Decimated-plane searches get 60 candidates in 6 bits, full-scale ones 30 in 5 bits.
  e.candidateCount = stepDivisor == 2 ? 60 : 30;
  e.addressBits = stepDivisor == 2 ? 6 : 5;
  e.fixedRateCost = 0;
  e.passField = passField;
  e.stepDivisor = stepDivisor;
  e.scaleFactor = 1;
  e.channelScale[0] = 2, e.channelScale[1] = 4, e.channelScale[2] = 4;
  e.isometryCount = isometryCount;
  e.isometryBase = 0;
  e.isometryBits = BitLength(isometryCount > 0 ? isometryCount - 1 : 0);
  if (contrastCount > 5) contrastCount = 5;
  e.contrastCount = static_cast<std::uint16_t>(contrastCount);
  std::uint32_t lo = 0xFFFFFFFFu, hi = 0;
  for (std::uint32_t i = 0; i < contrastCount; ++i) {
    e.contrastScales[i] = contrastScales[i];
    lo = contrastScales[i] < lo ? contrastScales[i] : lo;
    hi = contrastScales[i] > hi ? contrastScales[i] : hi;
  }
  const std::uint32_t loIndex = contrastCount ? ContrastScaleIndex(lo) : 0;
  const std::uint32_t hiIndex = contrastCount ? ContrastScaleIndex(hi) : 0;
  e.contrastMinimum = loIndex;
  // Scales 12 and 16 give indices 2 and 4, a range of 3 and 2 bits; a single scale gives range 1
  // and no bits.
  e.contrastRange = hiIndex - loIndex + 1;
  e.contrastBits = BitLength(e.contrastRange - 1);
  // A bound of 256 grey levels gives offsets -2047..2047 in eighths, the same span as the offset
  // clamp table.
  e.offsetUpper = 8 * upperBound - 1;
  e.offsetLower = 8 * lowerBound + 1;
  e.scaleCode = scaleCode;
}

std::int32_t BuildCodingSchedule(CompressorContext& context, ImageCodingRecord& record, CodingSchedule** out) {
  void* memory = context.tracker.TrackedAlloc(sizeof(CodingSchedule));
  if (!memory) return FXENC_NO_MEMORY;
  CodingSchedule* schedule = new (memory) CodingSchedule();

  // Speeds below 20 give class 0 and all nine rows, while speed 100 gives class 5 and the last
  // four rows.
  const std::uint32_t speedClass = static_cast<std::uint32_t>(context.speed) * 5 / 100;
  record.contrastSetCount = 0;
  std::uint32_t sizesSeen = 0;  // bit per block size
  for (std::uint32_t k = speedClass; k < 9; ++k) {
    const ClassRow& row = kFullSchedule[k];
    bool known = false;
    // Distinct scales are kept in row order; class 0 collects 8, 12, 16, 14.
    for (std::uint32_t i = 0; i < record.contrastSetCount; ++i) known |= record.contrastSet[i] == row.contrastScale;
    if (!known && record.contrastSetCount < 5) record.contrastSet[record.contrastSetCount++] = row.contrastScale;

    ClassDescriptor& e = schedule->entries[schedule->count++];
    for (int c = 0; c < 3; ++c) e.channelEnabled[c] = row.channels[c];
    FillClassDescriptor(e, SizeCodeOf(row.blockSize), row.searchKind, kScaleCode, -kOffsetBound, kOffsetBound,
                        row.isometries, 1, &row.contrastScale, row.stepDivisor, row.group, row.passField);
    e.blockSize = BlockSizeOfCode(e.sizeCode);
    // The first two rows keep 30 candidates even though they use the decimated plane.
    if (k <= 1) e.candidateCount = 30;
    // One bit per distinct side, at the side's bit length: 16 sets bit 5 and 1 sets bit 1.
    sizesSeen |= 1u << BitLength(row.blockSize);
  }

  std::uint32_t levels = 0;
  // Counts set bits by clearing the lowest each time. Class 0 has five sides, so five levels and a
  // largest block of 16; class 5 has three levels and a largest block of 4.
  for (std::uint32_t bits = sizesSeen; bits; bits &= bits - 1) ++levels;
  record.levelCount = levels;
  record.codingUnit = 1;
  record.chromaDivisor = 1;
  record.largestBlock = levels ? (1u << (levels - 1)) * record.codingUnit : 0;
  // The stream's level layout comes from the 16x16 top block whatever the schedule builds.
  record.largestBlockLog2 = 4;
  record.streamLevels = kStreamLevels;
  // Every level-table entry starts at 10; only the diagonal of the built levels is set to 2.
  for (auto& a : record.levelTable)
    for (auto& b : a)
      for (std::uint32_t& v : b) v = 10;
  for (std::uint32_t l = 0; l < levels && l < kGeometryLevels; ++l)
    for (int c = 0; c < 3; ++c) record.levelTable[c][c][l] = 2;

  *out = schedule;
  return 0;
}

std::int32_t FreeCodingSchedule(CompressorContext& context, CodingSchedule* schedule) {
  return context.tracker.TrackedFree(schedule);
}

std::uint32_t RateWeight(std::int32_t q) {
  // Below 40 the weight falls off exponentially, shifted so the formula would reach 0 at 100.
  // Quality 20 gives about 574,000 and 39 about 38,000, then 40 gives 9 x 60 x 60 = 32,400.
  if (q < 40) return static_cast<std::uint32_t>((std::exp(q * (-1.0 / 7.0)) - std::exp(-100.0 / 7.0)) * 10000000.0);
  const std::uint32_t d = static_cast<std::uint32_t>(100 - q);
  return 9 * d * d;
}

void SetRateWeights(const CompressorContext& context, CodingSchedule& schedule) {
  const std::uint64_t w = RateWeight(context.quality);
  for (std::uint32_t i = 0; i < schedule.count && i < 10; ++i) {
    ClassDescriptor& e = schedule.entries[i];
    if (e.IsLocal()) {
      const AddressCodeTable table(AddressCodeTable::kPrefix, e.addressBits, e.stepDivisor);
      // Codes run 0..candidateCount, but stop at 60, the last of the table's 61 slots.
      const std::uint32_t last = e.candidateCount < kMaxCandidates ? e.candidateCount : kMaxCandidates - 1;
      for (std::uint32_t code = 0; code <= last; ++code) {
        std::uint32_t length = 0, word = 0;
        table.Lookup(code, length, word, e.group);
        // The code's table length plus 9 bits, weighted and capped at kRateCap.
        e.rateCostTable[code] = CapRate((length + 9) * w);
      }
    } else {
      e.fixedRateCost = CapRate(18 * w);
    }
    // The full-scale 8x8 local entry bars candidate codes 0..2 with a cost above the cap.
    if (e.blockSize == 8 && e.stepDivisor == 1 && e.IsLocal())
      for (std::uint32_t code = 0; code < 3; ++code) e.rateCostTable[code] = kForbiddenCost;
  }
}

void ScaleBoundsForSize(const CodingSchedule& schedule, std::uint32_t sizeCode, std::uint32_t channel,
                        std::uint32_t* minScale, std::uint32_t* maxScale) {
  // hi starts at 0x80000000, which as an unsigned value exceeds every scale, so the first scale
  // found replaces it through the sentinel test rather than by comparison.
  std::uint32_t lo = 0x7FFFFFFF, hi = 0x80000000u;
  for (std::uint32_t i = 0; i < schedule.count && i < 10; ++i) {
    const ClassDescriptor& e = schedule.entries[i];
    if (e.sizeCode != sizeCode || channel > 2 || !e.channelEnabled[channel]) continue;
    for (std::uint32_t s = 0; s < e.contrastCount; ++s) {
      const std::uint32_t v = e.contrastScales[s];
      if (v < lo) lo = v;
      if (hi == 0x80000000u || v > hi) hi = v;
    }
  }
  *minScale = lo;
  *maxScale = hi;
}

}  // namespace ov::fxenc
