// The coding schedule: the ordered range classes one run tries (block size, search kind,
// isometries, contrast scales, pass, channels, code widths and rate costs), built from the
// speed setting, with the rate costs set from the quality.
#pragma once

#include <cstdint>

#include "compressor/driver/ImageCodingRecord.h"

namespace ov::fxenc {

struct CompressorContext;

enum SearchKind : std::uint32_t { kSearchColocated = 0, kSearchLocal = 1, kSearchGlobal = 2 };

inline constexpr std::uint32_t kMaxCandidates = 61;  // local candidate codes 0..60
inline constexpr std::uint32_t kNoCodeCost = 0x7FFFFFFF;
inline constexpr std::uint32_t kRateCap = 0x0FFFFFFF;
inline constexpr std::uint32_t kForbiddenCost = 0x1FFFFFFF;  // keeps a search off a candidate

struct ClassDescriptor {
  std::uint32_t group = 0;           // table selector for the rate costs: 2 (16x16, 8x8) or 3
  std::uint32_t sizeCode = 0;        // index into the block-size table
  std::uint32_t blockSize = 0;       // range block side in pixels
  std::uint32_t searchKind = 0;      // low two bits: SearchKind
  std::uint32_t candidateCount = 0;  // local candidate codes 0..count
  std::uint32_t addressBits = 0;     // raw width of a local candidate code
  std::uint32_t fixedRateCost = 0;   // rate of one code of a non-local entry
  std::uint32_t channelEnabled[3] = {};
  std::uint32_t passField = 0;    // 0 every pass, else only pass (value - 1)
  std::uint32_t stepDivisor = 0;  // 2 domains from the decimated plane, 1 full scale
  std::uint32_t scaleFactor = 1;
  std::uint32_t channelScale[3] = {};  // 2 full resolution, 4 half
  std::uint32_t isometryCount = 0, isometryBase = 0, isometryBits = 0;
  std::uint32_t contrastRange = 0, contrastMinimum = 0, contrastBits = 0;
  std::uint16_t contrastCount = 0;
  std::uint16_t contrastScales[5] = {};  // sixteenths
  std::int32_t offsetUpper = 0, offsetLower = 0;  // eighths
  std::uint32_t scaleCode = 0;
  std::uint32_t rateCostTable[kMaxCandidates] = {};  // local entries: one cost per candidate code

  bool IsLocal() const { return (searchKind & 3) == kSearchLocal; }
  // The rate cost of each candidate code of a local entry; null for other kinds.
  const std::uint32_t* RateCosts() const { return IsLocal() ? rateCostTable : nullptr; }
  // Rate cost of candidate 0 for local entries, the fixed cost otherwise.
  std::uint32_t BaseRate() const { return IsLocal() ? rateCostTable[0] : fixedRateCost; }
};

struct CodingSchedule {
  std::uint32_t count = 0;
  ClassDescriptor entries[10];
};

// Builds the schedule of the context's speed (1..100) into a block of the run's tracker and
// records the derived values in the image record: 0, or -20 when the block cannot be had.
std::int32_t BuildCodingSchedule(CompressorContext& context, ImageCodingRecord& record, CodingSchedule** schedule);
std::int32_t FreeCodingSchedule(CompressorContext& context, CodingSchedule* schedule);

// Fills every field but the block size and the candidate count override.
void FillClassDescriptor(ClassDescriptor& entry, std::uint32_t sizeCode, std::uint32_t searchKind,
                         std::uint32_t scaleCode, std::int32_t lowerBound, std::int32_t upperBound,
                         std::uint32_t isometryCount, std::uint32_t contrastCount, const std::uint16_t* contrastScales,
                         std::uint32_t stepDivisor, std::uint32_t group, std::uint32_t passField);

// The weight of a code's bits at a quality 1..100.
std::uint32_t RateWeight(std::int32_t quality);
// Sets every entry's rate costs from the context's quality.
void SetRateWeights(const CompressorContext& context, CodingSchedule& schedule);

// Bits per padded pixel of the first-pass buffer bound: trunc(6.0 x w x h x 3.0) / 8 bytes.
constexpr double BitsPerPixelFactor() { return 6.0; }

std::uint32_t SizeCodeOf(std::uint32_t blockSize);
std::uint32_t BlockSizeOfCode(std::uint32_t code);
std::uint32_t ContrastScaleIndex(std::uint32_t scale);
std::uint32_t BitLength(std::uint32_t v);
// Smallest and largest contrast scale over the entries of a size code enabled for the
// channel; 0x7FFFFFFF and 0x80000000 when none is.
void ScaleBoundsForSize(const CodingSchedule& schedule, std::uint32_t sizeCode, std::uint32_t channel,
                        std::uint32_t* minScale, std::uint32_t* maxScale);
// 16, 8, 4, 2, 1 for level indices 0..4 (0 otherwise).
std::uint32_t LevelBlockSize(std::uint32_t levelIndex);

}  // namespace ov::fxenc
