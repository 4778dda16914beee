/*
 * Refines the full-scale coding of the range plane one 8x8 position at a time, choosing between
 * one 8x8 code and four 4x4 codes. First, each position's codes from the earlier pass (read from
 * the job's tree snapshot) become work entries priced at their rate plus the reference plane's
 * current error against the source. Second, the refinement displacements are tried for the whole
 * block and for each quarter, and the cheaper split wins. New predictions are written into the
 * reference plane at once, so positions later in raster order copy from already refined pixels.
 * Finally, one record per new code is written, up to the block list's marked count, and that
 * emitted count is stored in the list's cellCount. Block means are taken from a 4x4 sliding mean
 * plane of the source, and the 8x8 means are combined from those.
 */
#include "compressor/search/RefinementSearch.h"

#include <new>

#include "compressor/interface/CompressorContext.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/search/DomainWindows.h"
#include "compressor/search/RefinementKernels.h"
#include "compressor/search/SearchConstants.h"
#include "compressor/search/SearchJob.h"

namespace ov::fxenc {
namespace {

constexpr std::int64_t kNoRefinement = 0x1FFFFFFF;  // four of them still add up without overflow

// Kept states price codes from the earlier pass, and kKeptFiner prices a quarter coded by 2x2
// parts. Only kNew entries are written into the reference plane and emitted.
enum class WorkState : std::uint8_t { kNone, kKeptLocal, kKeptGlobal, kKeptFiner, kNew };

struct WorkEntry {
  WorkState state = WorkState::kNone;
  // Set in the choosing loop on whichever side of the block-versus-quarters comparison wins.
  bool chosen = false;
  std::uint8_t code = 0;
  std::int64_t cost = kNoRefinement;
};

// One block entry and four quarter entries per 8x8 position.
struct WorkPosition {
  bool present = false;
  WorkEntry block;
  WorkEntry quarters[4];
};

// The entries the search reads by their fields; a field is null or -1 where the schedule has
// no such entry (speeds that build only part of it).
struct EntriesUsed {
  // Indexes of the full-scale local entries; they stay -1 when the schedule has none, which
  // disables that search loop.
  std::int32_t refine8 = -1, refine4 = -1;
  std::uint32_t refine8Count = 0, refine4Count = 0;
  const std::uint32_t* refine8Rates = nullptr;
  const std::uint32_t* refine4Rates = nullptr;
  // Rates of the first-pass local entries, count + 1 of them copied.
  std::uint32_t local8Rates[kMaxCandidates] = {}, local4Rates[kMaxCandidates] = {};
  std::uint32_t local8Count = 0, local4Count = 0;  // 0: no such entry
  bool hasGlobal8 = false, hasGlobal4 = false;
  std::uint32_t global8Cost = 0, global4Cost = 0;
  std::int64_t fourPixels = 0;  // four single-pixel codes of candidate 0
};

// For each role, the first matching entry in schedule order is used; the low two bits of
// searchKind give the search kind.
EntriesUsed LocateEntries(const CodingSchedule& schedule) {
  EntriesUsed used;
  for (std::uint32_t e = 0; e < schedule.count; ++e) {
    const ClassDescriptor& entry = schedule.entries[e];
    const std::uint32_t kind = entry.searchKind & 3;
    // One rate per candidate code 0..candidateCount, capped at kMaxCandidates. A candidateCount of
    // 5 copies 6 rates.
    const std::uint32_t copies = entry.candidateCount + 1 < kMaxCandidates ? entry.candidateCount + 1 : kMaxCandidates;
    if (kind == kSearchLocal && entry.stepDivisor == 1) {
      if (entry.blockSize == 8 && used.refine8 < 0) {
        used.refine8 = static_cast<std::int32_t>(e);
        used.refine8Count = entry.candidateCount;
        used.refine8Rates = entry.rateCostTable;
      } else if (entry.blockSize == 4 && used.refine4 < 0) {
        used.refine4 = static_cast<std::int32_t>(e);
        used.refine4Count = entry.candidateCount;
        used.refine4Rates = entry.rateCostTable;
      }
    } else if (kind == kSearchLocal && entry.stepDivisor == 2) {
      if (entry.blockSize == 8 && used.local8Count == 0) {
        for (std::uint32_t k = 0; k < copies; ++k) used.local8Rates[k] = entry.rateCostTable[k];
        used.local8Count = copies;
      } else if (entry.blockSize == 4 && used.local4Count == 0) {
        for (std::uint32_t k = 0; k < copies; ++k) used.local4Rates[k] = entry.rateCostTable[k];
        used.local4Count = copies;
      } else if (entry.blockSize == 1) {
        used.fourPixels = 4 * std::int64_t{entry.rateCostTable[0]};
      }
    } else if (kind == kSearchGlobal) {
      if (entry.blockSize == 8 && !used.hasGlobal8) used.hasGlobal8 = true, used.global8Cost = entry.fixedRateCost;
      if (entry.blockSize == 4 && !used.hasGlobal4) used.hasGlobal4 = true, used.global4Cost = entry.fixedRateCost;
    }
  }
  return used;
}

// A code kept from the first pass: its rate plus how far the reference is from the source.
bool KeepCode(WorkEntry& entry, std::uint8_t kind, const RangeCode* code, const std::uint32_t* localRates,
              std::uint32_t localCount, bool hasGlobal, std::uint32_t globalCost, std::int64_t error) {
  // A local code is kept only if its candidate code indexes a copied rate; otherwise it is not
  // kept here and its position falls through to the quarters.
  if (kind == kSearchLocal && code && localCount > 0 && code->candidateCode < localCount) {
    entry = {WorkState::kKeptLocal, false, code->candidateCode, localRates[code->candidateCode] + error};
    return true;
  }
  if (kind == kSearchGlobal && code && hasGlobal) {
    entry = {WorkState::kKeptGlobal, false, 0, globalCost + error};
    return true;
  }
  return false;
}

// Predictions are held within 1..255, so a value of 0 never results.
std::uint8_t ClipPrediction(std::int32_t v) { return static_cast<std::uint8_t>(v < 1 ? 1 : (v > 255 ? 255 : v)); }

// Whether a side x side block of the source holds black, which no copy can give back.
bool HoldsBlack(const std::uint8_t* source, std::int32_t stride, std::int32_t side) {
  for (std::int32_t i = 0; i < side; ++i)
    for (std::int32_t j = 0; j < side; ++j)
      if (source[std::size_t(i) * stride + j] == 0) return true;
  return false;
}

// A copy's error against the source with the prediction kept within 1..255, as the reader
// and WritePrediction keep it. The kernels leave it unclipped, which can only overstate the
// error except over black, where a copy that comes back a level above would count as exact.
std::int64_t ClippedError(const std::uint8_t* source, const std::uint8_t* from, std::int32_t stride, std::int32_t side,
                          std::int32_t shift) {
  // The shift is already the prediction's offset. With source 0, reference 2 and shift -2, the
  // prediction 0 is clipped to 1, giving 64 here against 0 from the kernel.
  std::int64_t sum = 0;
  for (std::int32_t i = 0; i < side; ++i)
    for (std::int32_t j = 0; j < side; ++j) {
      const std::int64_t e = std::int64_t{source[std::size_t(i) * stride + j]} -
                             ClipPrediction(from[std::size_t(i) * stride + j] + shift);
      sum += 64 * e * e;
    }
  return sum;
}

void WritePrediction(std::uint8_t* reference, std::int32_t stride, std::int32_t x, std::int32_t y, std::int32_t cx,
                     std::int32_t cy, std::int32_t side, std::int32_t shift) {
  // Each row is read from the reference and written back into it, one row after another.
  for (std::int32_t i = 0; i < side; ++i) {
    std::uint8_t* to = reference + std::size_t(y + i) * stride + x;
    const std::uint8_t* from = reference + std::size_t(cy + i) * stride + cx;
    for (std::int32_t j = 0; j < side; ++j) to[j] = ClipPrediction(from[j] + shift);
  }
}

}  // namespace

std::int32_t LocalSearchFullScale(CompressorContext& context, SearchJob& job) {
  const TreeCodeSnapshot& snapshot = job.tree;
  if (!job.rangePlane || !job.referencePlane || !job.schedule || !job.blockList || !snapshot.blockKinds ||
      job.domainStep < 1)
    return FXENC_UNSUPPORTED_LAYOUT;
  const std::int32_t stride = job.rangeStride, s = job.domainStep;
  const std::uint32_t across = static_cast<std::uint32_t>(job.rangeWidth) / 8;
  const std::uint32_t down = static_cast<std::uint32_t>(job.rangeHeight) / 8;
  const EntriesUsed used = LocateEntries(*job.schedule);
  const RefinementKernels kernels = RefinementKernelsFor(job.kernels);

  const std::size_t positions = std::size_t{across} * down;
  // At least one element, so an empty range area still gets a valid allocation to free.
  WorkPosition* work = TrackedArray<WorkPosition>(context.tracker, positions > 0 ? positions : 1);
  std::uint16_t* means4 = nullptr;
  // The 4x4 means of the source plane are indexed by top-left pixel, with rows stride entries
  // apart.
  if (!work || SlidingBlockMeans(context.tracker, job.rangePlane, stride, job.rangeHeight, 4, 0, &means4) != FXENC_OK) {
    if (work) context.tracker.TrackedFree(work);
    return FXENC_NO_MEMORY;
  }
  auto mean4 = [&](std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(means4[std::size_t(y) * stride + x]);
  };
  auto mean8 = [&](std::int32_t x, std::int32_t y) {
    // Rounded average of the four quarter means: 100, 101, 101 and 102 give (404 + 2) >> 2 = 101.
    return (mean4(x, y) + mean4(x + 4, y) + mean4(x, y + 4) + mean4(x + 4, y + 4) + 2) >> 2;
  };
  const std::uint8_t* source = job.rangePlane;
  std::uint8_t* reference = job.referencePlane;

  // The work entries from the first pass's codes.
  for (std::uint32_t p = 0; p < positions; ++p) {
    // Every position is constructed here before use, so the later loops read reset entries.
    WorkPosition& at = *new (work + p) WorkPosition();
    const std::int32_t x = static_cast<std::int32_t>(p % across) * 8, y = static_cast<std::int32_t>(p / across) * 8;
    const std::uint8_t* src = source + std::size_t(y) * stride + x;
    const std::uint8_t* ref = reference + std::size_t(y) * stride + x;
    bool any = snapshot.blockKinds[p] != 0;
    // Shift 0 measures the reference as it stands against the source. A kept 8x8 code leaves its
    // quarters at no code, so they can be chosen only through this search.
    if (KeepCode(at.block, snapshot.blockKinds[p], snapshot.blockCodes[p], used.local8Rates, used.local8Count,
                 used.hasGlobal8, used.global8Cost, kernels.error8(src, ref, stride, 0))) {
      at.present = true;
      continue;
    }
    for (std::uint32_t q = 0; q < 4; ++q) {
      const std::size_t qi = 4 * std::size_t{p} + q;
      const std::int32_t qx = x + 4 * static_cast<std::int32_t>(q & 1), qy = y + 4 * static_cast<std::int32_t>(q >> 1);
      const std::size_t offset = std::size_t(qy) * stride + qx;
      // Any coded level marks the position present, even when its code cannot be kept.
      any = any || snapshot.quarterKinds[qi] != 0;
      if (KeepCode(at.quarters[q], snapshot.quarterKinds[qi], snapshot.quarterCodes[qi], used.local4Rates,
                   used.local4Count, used.hasGlobal4, used.global4Cost,
                   kernels.error4(source + offset, reference + offset, stride, 0)))
        continue;
      // Sum of the coded 2x2 parts' costs; a quarter is priced this way only when one of its parts
      // is coded.
      std::int64_t finer = 0;
      bool coded = false;
      for (std::uint32_t part = 0; part < 4; ++part) {
        const std::size_t si = 16 * std::size_t{p} + 4 * q + part;
        if (snapshot.sixteenthKinds[si] == 0) continue;
        coded = any = true;
        // A 2x2 part without a code of its own was coded by single pixels.
        finer += snapshot.sixteenthCodes[si] ? std::int64_t{snapshot.sixteenthCodes[si]->cost} : used.fourPixels;
      }
      if (coded) at.quarters[q] = {WorkState::kKeptFiner, false, 0, finer};
    }
    // Positions with nothing coded at any level are not searched, and nothing is written for them.
    at.present = any;
  }

  for (std::uint32_t p = 0; p < positions; ++p) {
    WorkPosition& at = work[p];
    if (!at.present) continue;
    const std::int32_t x = static_cast<std::int32_t>(p % across) * 8, y = static_cast<std::int32_t>(p / across) * 8;
    const std::uint8_t* src = source + std::size_t(y) * stride + x;
    // Only blocks holding a black pixel pay for the clipped error; their quarters are checked
    // again one by one.
    const bool black = HoldsBlack(src, stride, 8);
    // Whole blocks start at candidate 3: nearer ones would overlap the block itself.
    const std::int32_t m = mean8(x, y);
    for (std::uint32_t k = 3; used.refine8 >= 0 && k < used.refine8Count && k < kRefinementCount; ++k) {
      const std::int32_t cx = x + kRefinementDisplacements[k].dx * s, cy = y + kRefinementDisplacements[k].dy * s;
      if (cx < 0 || cy < 0 || CrossesFirstBlock(cx, cy, 8, job.firstBlockSide)) continue;
      const std::uint8_t* from = reference + std::size_t(cy) * stride + cx;
      // Black blocks use the clipped error so a copy that cannot reach 0 is not counted as exact.
      // Other blocks use the faster kernel, which gives the same result there.
      const std::int64_t error = black ? ClippedError(src, from, stride, 8, m - mean8(cx, cy))
                                       : std::int64_t{kernels.error8(src, from, stride, mean8(cx, cy) - m)};
      const std::int64_t cost = std::int64_t{used.refine8Rates[k]} + error;
      // Strictly cheaper only, so a kept code or an earlier displacement wins ties.
      if (cost < at.block.cost) at.block = {WorkState::kNew, false, static_cast<std::uint8_t>(k), cost};
    }
    std::int64_t quarters = 0;
    for (std::uint32_t q = 0; q < 4; ++q) {
      const std::int32_t qx = x + 4 * static_cast<std::int32_t>(q & 1), qy = y + 4 * static_cast<std::int32_t>(q >> 1);
      const std::int32_t m4 = mean4(qx, qy);
      const std::uint8_t* quarter = source + std::size_t(qy) * stride + qx;
      const bool quarterBlack = black && HoldsBlack(quarter, stride, 4);
      WorkEntry& entry = at.quarters[q];
      // Quarters start at candidate 0, unlike whole blocks.
      for (std::uint32_t k = 0; used.refine4 >= 0 && k < used.refine4Count && k < kRefinementCount; ++k) {
        const std::int32_t cx = qx + kRefinementDisplacements[k].dx * s, cy = qy + kRefinementDisplacements[k].dy * s;
        if (cx < 0 || cy < 0 || CrossesFirstBlock(cx, cy, 4, job.firstBlockSide)) continue;
        const std::uint8_t* from = reference + std::size_t(cy) * stride + cx;
        const std::int64_t error =
            quarterBlack ? ClippedError(quarter, from, stride, 4, m4 - mean4(cx, cy))
                         : std::int64_t{kernels.error4(quarter, from, stride, mean4(cx, cy) - m4)};
        const std::int64_t cost = std::int64_t{used.refine4Rates[k]} + error;
        if (cost < entry.cost) entry = {WorkState::kNew, false, static_cast<std::uint8_t>(k), cost};
      }
      // Each quarter contributes at most kNoRefinement, so the sum of four cannot overflow.
      quarters += entry.cost;
    }
    // Quarters win only when strictly cheaper. A block of 500 against quarters of 120, 130, 110
    // and 150 (510) keeps the block.
    if (quarters < at.block.cost) {
      for (std::uint32_t q = 0; q < 4; ++q) {
        WorkEntry& entry = at.quarters[q];
        entry.chosen = true;
        // Kept codes already match what the reference holds, so only new ones are written.
        if (entry.state != WorkState::kNew) continue;
        const std::int32_t qx = x + 4 * static_cast<std::int32_t>(q & 1),
                           qy = y + 4 * static_cast<std::int32_t>(q >> 1);
        const std::int32_t cx = qx + kRefinementDisplacements[entry.code].dx * s;
        const std::int32_t cy = qy + kRefinementDisplacements[entry.code].dy * s;
        // Written before the next quarter is searched, so later candidates that reach into this
        // quarter see the refined pixels.
        WritePrediction(reference, stride, qx, qy, cx, cy, 4, mean4(qx, qy) - mean4(cx, cy));
      }
    } else {
      at.block.chosen = true;
      if (at.block.state == WorkState::kNew) {
        const std::int32_t cx = x + kRefinementDisplacements[at.block.code].dx * s;
        const std::int32_t cy = y + kRefinementDisplacements[at.block.code].dy * s;
        WritePrediction(reference, stride, x, y, cx, cy, 8, m - mean8(cx, cy));
      }
    }
  }

  // One record per new code, never more than the snapshot allowed for.
  const std::uint32_t capacity = job.blockList->markedCount;
  std::uint32_t emitted = 0;
  // Records past the marked count are dropped, so at most that many new codes reach the range
  // list.
  auto emit = [&](const WorkEntry& entry, std::int32_t entryIndex, std::int32_t x, std::int32_t y) {
    if (emitted >= capacity || !job.codes) return;
    RangeCode& code = job.codes[emitted++];
    code.x = static_cast<std::uint16_t>(x);
    code.y = static_cast<std::uint16_t>(y);
    code.entryIndex = static_cast<std::uint8_t>(entryIndex);
    code.candidateCode = entry.code;
    code.cost = static_cast<std::uint32_t>(entry.cost);
    // The domain position is the block position moved by the displacement in domainStep units. x =
    // 16 with dx = 2 and step 1 gives 18.
    code.domainX = static_cast<std::uint16_t>(x + kRefinementDisplacements[entry.code].dx * s);
    code.domainY = static_cast<std::uint16_t>(y + kRefinementDisplacements[entry.code].dy * s);
    code.isometry = 0;
  };
  for (std::uint32_t p = 0; p < positions; ++p) {
    const WorkPosition& at = work[p];
    if (!at.present) continue;
    const std::int32_t x = static_cast<std::int32_t>(p % across) * 8, y = static_cast<std::int32_t>(p / across) * 8;
    if (at.block.chosen) {
      if (at.block.state == WorkState::kNew) emit(at.block, used.refine8, x, y);
      continue;
    }
    for (std::uint32_t q = 0; q < 4; ++q)
      if (at.quarters[q].chosen && at.quarters[q].state == WorkState::kNew)
        emit(at.quarters[q], used.refine4, x + 4 * static_cast<std::int32_t>(q & 1),
             y + 4 * static_cast<std::int32_t>(q >> 1));
  }
  // The list's cellCount now carries the number of records written.
  job.blockList->cellCount = emitted;
  // Both tracked blocks are freed only on this path; the early returns above free what they had
  // allocated before returning.
  context.tracker.TrackedFree(means4);
  context.tracker.TrackedFree(work);
  return FXENC_OK;
}

}  // namespace ov::fxenc
