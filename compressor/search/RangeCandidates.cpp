/*
 * Decides which range blocks a search run visits and merges the run's results into a channel's
 * range quadtree. NeedsCoding judges single blocks and BuildBlockList marks them in a cell grid.
 * Root-level blocks are marked 1, and quads below the roots are marked 2 as whole sibling groups.
 * BuildRangeList then allocates one record per marked cell for the search to fill, and
 * MergeRangeCandidates feeds the filled records into the tree. There, codes at their own level
 * replace costlier ones, while records under a coarser code wait in their parent's child slots
 * until ResolveChildCandidates compares each complete quad with the parent. Every allocation goes
 * through the context's tracker and is released by the matching Release function.
 */
#include "compressor/search/RangeCandidates.h"

#include <initializer_list>
#include <new>

#include "compressor/interface/CompressorContext.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/model/RangeTree.h"

namespace ov::fxenc {

bool NeedsCoding(const RangeTree& tree, std::uint32_t x, std::uint32_t y, std::uint32_t level, std::uint32_t entryRate,
                 std::uint32_t smallestRate) {
  // An existing code at this level is searched again only when it costs at least the new entry's
  // bare rate, since no code of that entry can be cheaper.
  if (const RangeNode* node = tree.FindNode(x, y, level); node && node->code)
    return node->code->cost >= entryRate;  // a code cheaper than a new code's bare rate stays
  // At the top level there is no coarser block that could cover this one.
  if (level >= tree.Depth()) return true;
  // Walks from the block's root down to the next coarser level. If nothing coded is reached there,
  // no code covers the block and it must be searched.
  const RangeNode* reached = tree.WalkDown(tree.RootAt(x, y), x, y, level + 1);
  if (!reached || !reached->code) return true;  // nothing above covers the block
  const RangeNode* parent = tree.FindNode(x, y, level + 1);
  // The covering code lies more than one level up, so no quad of this level can replace it.
  if (!parent || !parent->code) return false;
  // Four children cost at least four rates.
  return std::uint64_t{parent->code->cost} >= 4 * std::uint64_t{smallestRate};
}

BlockList* BuildBlockList(CompressorContext& context, SearchJob& job, const RangeTree& tree, std::uint32_t planeWidth,
                          std::uint32_t planeHeight, std::uint32_t level, std::uint32_t entryRate,
                          std::uint32_t smallestRate) {
  // Block side at this level. A unit of 2 at level 2 gives 8.
  const std::uint32_t b = tree.BlockUnit() << level;
  if (b == 0 || level > tree.Depth()) return nullptr;
  const std::uint32_t across = planeWidth / b, down = planeHeight / b;
  const std::size_t cells = std::size_t{across} * down;
  // One allocation holds the header followed by one byte per cell, so freeing the list also frees
  // the cells.
  void* memory = context.tracker.TrackedAlloc(sizeof(BlockList) + cells);
  if (!memory) return nullptr;
  BlockList* list = new (memory) BlockList();
  list->cellCount = static_cast<std::uint32_t>(cells);
  list->cells = static_cast<std::uint8_t*>(memory) + sizeof(BlockList);
  for (std::size_t i = 0; i < cells; ++i) list->cells[i] = 0;

  // Full-scale entries mark no cells. The marked count instead caps how many records the
  // refinement search may write, and that count comes from the tree's codes over its 8x8
  // positions.
  if (job.stepDivisor == 1) {
    const std::int32_t count =
        job.schedule ? tree.CollectTreeCodes(context.tracker, (tree.PlaneWidth() / 8) * (tree.PlaneHeight() / 8),
                                             *job.schedule, job)
                     : -1;
    // A missing schedule or a failed snapshot gives a negative count. The list is freed, and the
    // caller sees the same null as when memory runs out.
    if (count < 0) {
      context.tracker.TrackedFree(memory);
      return nullptr;
    }
    list->markedCount = static_cast<std::uint32_t>(count);
    return list;
  }
  // At the root level each block stands alone and is marked 1.
  if (level == tree.Depth()) {
    for (std::uint32_t cy = 0; cy < down; ++cy)
      for (std::uint32_t cx = 0; cx < across; ++cx)
        if (NeedsCoding(tree, cx * b, cy * b, level, entryRate, smallestRate)) {
          list->cells[std::size_t{cy} * across + cx] = 1;
          ++list->markedCount;
        }
    return list;
  }
  // Below the roots blocks go in quads of siblings: one that needs coding marks all four.
  for (std::uint32_t cy = 0; cy + 1 < down; cy += 2) {
    for (std::uint32_t cx = 0; cx + 1 < across; cx += 2) {
      bool needed = false;
      // Stops at the first sibling that needs coding, since one is enough to mark all four.
      for (std::uint32_t q = 0; q < 4 && !needed; ++q)
        needed = NeedsCoding(tree, (cx + (q & 1)) * b, (cy + (q >> 1)) * b, level, entryRate, smallestRate);
      if (!needed) continue;
      // Marked 2, which is the value ResolveChildCandidates looks for at each quad's top-left
      // cell.
      for (std::uint32_t q = 0; q < 4; ++q) list->cells[std::size_t{cy + (q >> 1)} * across + cx + (q & 1)] = 2;
      list->markedCount += 4;
    }
  }
  return list;
}

void ReleaseBlockList(CompressorContext& context, BlockList* list) {
  if (list) context.tracker.TrackedFree(list);
}

RangeCode* BuildRangeList(CompressorContext& context, std::uint32_t count, std::uint32_t entryIndex,
                          std::uint32_t contrastScale, std::uint32_t cellsAcross, std::uint32_t cellsDown,
                          std::uint32_t blockSize, const BlockList& list, std::uint32_t scaleFactor) {
  // count comes from the caller. When fewer cells are marked, the trailing records keep their
  // default positions.
  RangeCode* codes = TrackedArray<RangeCode>(context.tracker, count);
  if (!codes) return nullptr;
  for (std::uint32_t i = 0; i < count; ++i) {
    new (codes + i) RangeCode();
    codes[i].entryIndex = static_cast<std::uint8_t>(entryIndex);
    codes[i].contrastScale = static_cast<std::uint8_t>(contrastScale);
  }
  std::uint32_t next = 0;
  for (std::uint32_t cy = 0; cy < cellsDown && next < count; ++cy) {
    for (std::uint32_t cx = 0; cx < cellsAcross && next < count; ++cx) {
      // Cells past the list's cellCount are treated as unmarked, so a grid larger than the list
      // never reads past its bytes.
      if (std::size_t{cy} * cellsAcross + cx >= list.cellCount || !list.cells[std::size_t{cy} * cellsAcross + cx])
        continue;
      // Positions scale by block size and scaleFactor. Cell 3 with block size 8 and factor 2 gives
      // x = 48.
      codes[next].x = static_cast<std::uint16_t>(cx * blockSize * scaleFactor);
      codes[next].y = static_cast<std::uint16_t>(cy * blockSize * scaleFactor);
      ++next;
    }
  }
  return codes;
}

void ReleaseRangeList(CompressorContext& context, RangeCode* codes) {
  if (codes) context.tracker.TrackedFree(codes);
}

RangeNode* AddRangeCandidate(const SearchJob& job, RangeTree& tree, const RangeCode& code, std::uint32_t level) {
  const std::uint32_t b = tree.BlockUnit() << level;
  if (!job.blockSums || b == 0 || code.x >= tree.PlaneWidth() || code.y >= tree.PlaneHeight()) return nullptr;
  // The block sums are laid out one per block in rows of PlaneWidth / b blocks.
  const std::uint32_t sum = job.blockSums[std::size_t{code.y / b} * (tree.PlaneWidth() / b) + code.x / b];
  // Truncated mean times 8. An 8x8 block summing to 6400 gives 6400 x 8 / 64 = 800.
  const std::uint32_t meanTimes8 = static_cast<std::uint32_t>(std::uint64_t{sum} * 8 / (std::uint64_t{b} * b));
  return tree.AddCandidate({level, meanTimes8, &code});
}

namespace {

// True when a later entry of the same size code is enabled for the channel and runs in every pass
// (passField 0) or in the current one (passField equal to currentPass + 1). The quad resolution
// then waits for that entry's merge.
bool ResolutionDeferred(const CompressorContext& context, const CodingSchedule& schedule, std::uint32_t entryIndex,
                        std::uint32_t channel) {
  const ClassDescriptor& entry = schedule.entries[entryIndex];
  for (std::uint32_t e = entryIndex + 1; e < schedule.count; ++e) {
    const ClassDescriptor& later = schedule.entries[e];
    if (later.sizeCode == entry.sizeCode && later.channelEnabled[channel] &&
        (later.passField == 0 || later.passField == static_cast<std::uint32_t>(context.currentPass) + 1))
      return true;
  }
  return false;
}

// The cost of coding a 2x2 block as four single pixels, or no cap when the schedule has no
// single-pixel entry.
std::uint64_t SinglePixelQuadCost(const CodingSchedule& schedule) {
  // The first size-1 entry is used; its base rate times four is the price of a 2x2 block as single
  // pixels.
  for (std::uint32_t e = 0; e < schedule.count; ++e)
    if (schedule.entries[e].blockSize == 1) return 4 * std::uint64_t{schedule.entries[e].BaseRate()};
  return ~std::uint64_t{0};
}

std::int32_t ResolveChildCandidates(SearchJob& job, RangeTree& tree, const CodingSchedule& schedule,
                                    std::uint32_t level) {
  const BlockList& list = *job.blockList;
  const std::uint32_t b = tree.BlockUnit() << level;
  const std::uint32_t across = tree.PlaneWidth() / b, down = tree.PlaneHeight() / b;
  // Only at level 1 is a child's cost capped by the four-pixel price. A child never counts as
  // dearer than coding it by single pixels.
  const std::uint64_t cap = level == 1 ? SinglePixelQuadCost(schedule) : ~std::uint64_t{0};
  std::int32_t status = FXENC_OK;
  for (std::uint32_t cy = 0; cy + 1 < down; cy += 2) {
    for (std::uint32_t cx = 0; cx + 1 < across; cx += 2) {
      const std::size_t cell = std::size_t{cy} * across + cx;
      // Only quads that BuildBlockList marked 2 are considered, and they are looked up by their
      // top-left cell.
      if (cell >= list.cellCount || list.cells[cell] != 2) continue;
      RangeBranch* parent = AsBranch(tree.FindNode(cx * b, cy * b, level + 1));
      if (!parent || !parent->candidates) continue;
      // Formed in 64 bits: four costs near 2^31 must not wrap below the parent's.
      std::uint64_t sum = 0;
      for (RangeCode* candidate :
           {parent->candidates[0], parent->candidates[1], parent->candidates[2], parent->candidates[3]}) {
        // A quad with an empty slot cannot replace its parent: the sum becomes kNoCodeCost, which
        // fails the test below.
        if (!candidate) {
          sum = kNoCodeCost;
          break;
        }
        sum += candidate->cost < cap ? candidate->cost : cap;
      }
      // The parent is replaced only when the quad is strictly cheaper. Children of 30, 40, 50 and
      // 60 (sum 180) replace a parent of cost 200. After one failed add, no further quad is added,
      // but the loop still goes on releasing slots.
      if (status == FXENC_OK && sum < kNoCodeCost && (!parent->code || parent->code->cost > sum)) {
        for (std::uint32_t i = 0; i < 4 && status == FXENC_OK; ++i)
          if (!AddRangeCandidate(job, tree, *parent->candidates[i], level)) status = FXENC_NO_MEMORY;
      }
      // Slots are released whether or not the quad won, so each quad is judged once per merge.
      RangeTree::ReleaseChildCandidates(parent);
    }
  }
  return status;
}

}  // namespace

std::int32_t MergeRangeCandidates(CompressorContext& context, SearchJob& job, RangeTree& tree,
                                  const CodingSchedule& schedule, std::uint32_t level, std::uint32_t entryIndex,
                                  std::uint32_t channel) {
  if (!job.blockList || entryIndex >= schedule.count || channel >= 3) return FXENC_UNSUPPORTED_LAYOUT;
  const bool deferred = ResolutionDeferred(context, schedule, entryIndex, channel);
  const std::uint32_t count = job.blockList->markedCount;
  for (std::uint32_t i = 0; i < count; ++i) {
    const RangeCode& record = job.codes[i];
    // Records the search left without a match still carry kNoCodeCost and are skipped.
    if (record.cost >= kNoCodeCost) continue;
    RangeNode* node = tree.FindNode(record.x, record.y, level);
    // A code already at this level is replaced only by a strictly cheaper record. Equal cost keeps
    // the old one.
    if (node && node->code) {
      if (node->code->cost > record.cost && !AddRangeCandidate(job, tree, record, level)) return FXENC_NO_MEMORY;
      continue;
    }
    // At the top level there is nothing coarser, so the record is added directly.
    const RangeNode* covering =
        level < tree.Depth() ? tree.WalkDown(tree.RootAt(record.x, record.y), record.x, record.y, level + 1) : nullptr;
    if (!covering || !covering->code) {
      if (!AddRangeCandidate(job, tree, record, level)) return FXENC_NO_MEMORY;
      continue;
    }
    // A coarser block covers this one: the record waits as a candidate of its parent.
    RangeBranch* parent = AsBranch(tree.FindNode(record.x, record.y, level + 1));
    if (!parent) continue;  // covered from higher up: no quad of this level can replace it
    if (RangeTree::EnsureChildCandidates(parent) != FXENC_OK) return FXENC_NO_MEMORY;
    RangeCode*& slot = parent->candidates[RangeTree::ChildIndex(record.x, record.y, level + 1)];
    // A slot keeps its earlier candidate when that one is no dearer than the new record.
    if (slot && slot->cost <= record.cost) continue;
    if (!slot && !(slot = NewRangeCode())) return FXENC_NO_MEMORY;
    // Parents at level 1 hold their children in the short form.
    if (parent->level == 1)
      CopyShortForm(*slot, record);
    else
      *slot = record;
  }
  // When deferred, the quads are compared after the later entry of the same size has merged its
  // own records.
  if (deferred || level >= tree.Depth()) return FXENC_OK;
  return ResolveChildCandidates(job, tree, schedule, level);
}

}  // namespace ov::fxenc
