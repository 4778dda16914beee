/*
 * Builds and edits one channel's range quadtree. Initialise lays a grid of root nodes of side
 * 2^depth over the plane, and AddCandidate sends a code down through Insert, which creates any
 * missing nodes on the path. The Find methods locate nodes by pixel position and level through
 * ChildIndex. A node's level decides its type: level 0 nodes are plain RangeNode and higher ones
 * are RangeBranch, and every cast here relies on that. CollectTreeCodes snapshots the 8x8, 4x4 and
 * 2x2 codes for a search job, and QuantiseMeans predicts and quantises each coded block's mean
 * once the codes are stored.
 */
#include "compressor/model/RangeTree.h"

#include <new>
#include <utility>

#include "compressor/Fxenc32.h"
#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/interface/AllocationTracker.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/search/SearchJob.h"

namespace ov::fxenc {

RangeNode* RangeTree::NewNode(std::uint32_t level, RangeNode* parent) {
  // The type follows the level, because AsBranch and the casts below treat exactly the nodes with
  // level above 0 as RangeBranch; nothrow new turns a failed allocation into a null return.
  RangeNode* node = level == 0 ? new (std::nothrow) RangeNode() : new (std::nothrow) RangeBranch();
  if (!node) return nullptr;
  node->level = static_cast<std::uint8_t>(level);
  node->parent = parent;
  return node;
}

void RangeTree::DestroyNode(RangeNode* node) {
  if (!node) return;
  DeleteRangeCode(node->code);
  if (RangeBranch* branch = AsBranch(node)) {
    for (RangeNode*& child : branch->children) {
      DestroyNode(child);
      child = nullptr;
    }
    // Candidates belong to the branch, so they are freed with it here, whereas DeleteSubtree keeps
    // them.
    ReleaseChildCandidates(branch);
    delete branch;
  } else {
    delete node;
  }
}

std::int32_t RangeTree::Initialise(std::uint32_t blockUnit, std::uint32_t planeWidth, std::uint32_t planeHeight,
                                   std::uint32_t depth) {
  // Any earlier tree is dropped first, so a failed call leaves the tree empty rather than holding
  // the old one.
  Clear();
  // The shift is taken only for allowed depths, so an oversized depth never shifts by 32 or more
  // before the check below rejects it; depth 4 gives 16-pixel roots.
  const std::uint32_t rootSide = 1u << (depth <= kMaxTreeDepth ? depth : 0);
  // Coordinates must fit RangeCode's 16-bit x and y, and the roots must tile the plane exactly: a
  // 64x48 plane at depth 4 gives 4 by 3 roots.
  if (blockUnit != 1 || depth > kMaxTreeDepth || planeWidth == 0 || planeHeight == 0 || planeWidth % rootSide != 0 ||
      planeHeight % rootSide != 0 || planeWidth > 65536 || planeHeight > 65536)
    return FXENC_UNSUPPORTED_LAYOUT;
  const std::uint32_t across = planeWidth / rootSide, down = planeHeight / rootSide;
  RangeNode** roots = AllocateArray<RangeNode*>(std::size_t{across} * down);
  if (!roots) return FXENC_NO_MEMORY;
  // Slots start null so that Clear, if called on a failure below, destroys only the roots already
  // made.
  for (std::uint32_t i = 0; i < across * down; ++i) roots[i] = nullptr;
  // The sizes are stored before the roots are filled because Clear walks rootsAcross_ * rootsDown_
  // slots.
  blockUnit_ = blockUnit;
  planeWidth_ = planeWidth;
  planeHeight_ = planeHeight;
  depth_ = depth;
  rootsAcross_ = across;
  rootsDown_ = down;
  roots_ = roots;
  for (std::uint32_t i = 0; i < across * down; ++i) {
    roots[i] = NewNode(depth, nullptr);
    if (!roots[i]) {
      Clear();
      return FXENC_NO_MEMORY;
    }
  }
  return FXENC_OK;
}

std::int32_t RangeTree::InitialiseForRegion(const Region& region, std::uint32_t channel, std::uint32_t depth) {
  if (channel >= kMaxChannels) return FXENC_UNSUPPORTED_LAYOUT;
  return Initialise(1, region.channel[channel].paddedWidth, region.channel[channel].paddedHeight, depth);
}

// Only the sizes and the root array pointer move; the nodes stay in place and change owner with
// the array.
void RangeTree::Swap(RangeTree& other) {
  std::swap(blockUnit_, other.blockUnit_);
  std::swap(planeWidth_, other.planeWidth_);
  std::swap(planeHeight_, other.planeHeight_);
  std::swap(depth_, other.depth_);
  std::swap(rootsAcross_, other.rootsAcross_);
  std::swap(rootsDown_, other.rootsDown_);
  std::swap(roots_, other.roots_);
}

void RangeTree::Clear() {
  if (roots_) {
    for (std::uint32_t i = 0; i < rootsAcross_ * rootsDown_; ++i) DestroyNode(roots_[i]);
    Release(roots_);
  }
  roots_ = nullptr;
  blockUnit_ = planeWidth_ = planeHeight_ = depth_ = rootsAcross_ = rootsDown_ = 0;
}

RangeNode* RangeTree::RootAt(std::uint32_t x, std::uint32_t y) const {
  if (!roots_ || x >= planeWidth_ || y >= planeHeight_) return nullptr;
  // The root side is 2^depth_, so shifting gives the root column and row: at depth 4, (37, 20)
  // falls in column 2, row 1.
  return roots_[(y >> depth_) * rootsAcross_ + (x >> depth_)];
}

RangeNode* RangeTree::FindNode(std::uint32_t x, std::uint32_t y, std::uint32_t level) const {
  if (level > depth_) return nullptr;
  // Only nodes above the target level are cast, and their level is above 0, so they are branches.
  // ChildIndex takes bit level-1 of x and y, so (37, 20) below a level-3 node picks child 3.
  RangeNode* node = RootAt(x, y);
  while (node && node->level > level) node = static_cast<RangeBranch*>(node)->children[ChildIndex(x, y, node->level)];
  return node;
}

RangeNode* RangeTree::WalkDown(RangeNode* start, std::uint32_t x, std::uint32_t y, std::uint32_t level) const {
  RangeNode* node = start;
  while (node && node->level > level) {
    RangeNode* child = static_cast<RangeBranch*>(node)->children[ChildIndex(x, y, node->level)];
    // Unlike FindNode, a missing child ends the walk at the deepest node that exists instead of
    // yielding null.
    if (!child) break;
    node = child;
  }
  return node;
}

RangeNode* RangeTree::FindCodedNode(std::uint32_t x, std::uint32_t y, std::uint32_t level) const {
  // l runs from level down to 0 inclusive, and the post-decrement test stops after 0 without
  // wrapping; shallower coded nodes are found first.
  for (std::uint32_t l = level + 1; l-- > 0;) {
    RangeNode* node = FindNode(x, y, l);
    if (node && node->code) return node;
  }
  return nullptr;
}

RangeNode* RangeTree::FindCoveringCode(std::uint32_t x, std::uint32_t y) const {
  RangeNode* root = RootAt(x, y);
  // From the deepest node on the path, the walk climbs to the nearest ancestor holding a code,
  // which is the smallest coded block containing the pixel.
  RangeNode* node = WalkDown(root, x, y, 0);
  while (node && !node->code && node->parent) node = node->parent;
  // When nothing on the path is coded, the uncoded root is returned, so callers must still test
  // code.
  return node && node->code ? node : root;
}

RangeNode* RangeTree::FindNodeWithEntry(std::uint32_t x, std::uint32_t y, std::uint32_t level,
                                        std::uint32_t entry) const {
  RangeNode* node = FindNode(x, y, level);
  return node && node->code && node->code->entryIndex == entry ? node : nullptr;
}

// Recurses from a root toward record.level, picking the child by (x, y). AddCandidate has already
// rejected levels deeper than the tree.
RangeNode* RangeTree::Insert(RangeNode* node, const InsertionRecord& record, std::uint32_t x, std::uint32_t y) {
  if (node->level == record.level) {
    if (!node->code) {
      node->code = NewRangeCode();
      if (!node->code) return nullptr;
    }
    // A single pixel keeps only position, entry, candidate and cost. A larger block takes the
    // whole code and drops every finer node beneath it.
    if (node->level == 0) {
      CopyShortForm(*node->code, *record.code);
    } else {
      *node->code = *record.code;
      for (RangeNode*& child : static_cast<RangeBranch*>(node)->children) {
        DestroyNode(child);
        child = nullptr;
      }
    }
    node->meanTimes8 = record.meanTimes8;
    // A new code voids any earlier quantised difference, so the quantising methods compute it
    // afresh.
    node->quantisedDifference = kUnquantised;
    return node;
  }
  RangeBranch* branch = static_cast<RangeBranch*>(node);
  RangeNode*& child = branch->children[ChildIndex(x, y, node->level)];
  if (!child) {
    child = NewNode(node->level - 1u, node);
    // On failure, the nodes created higher on the path stay in the tree without codes.
    if (!child) return nullptr;
  }
  RangeNode* stored = Insert(child, record, x, y);
  if (!stored) return nullptr;
  // Four coded children cover the parent's block completely, so the parent gives its code up. Each
  // ancestor runs this check as the recursion unwinds, but it looks only at its direct children.
  if (node->code) {
    bool allCoded = true;
    for (RangeNode* c : branch->children) allCoded = allCoded && c && c->code;
    if (allCoded) {
      DeleteRangeCode(node->code);
      node->code = nullptr;
    }
  }
  return stored;
}

RangeNode* RangeTree::AddCandidate(const InsertionRecord& record) {
  // A level above the roots could never be reached by descending, so it is rejected here.
  if (!record.code || record.level > depth_) return nullptr;
  RangeNode* root = RootAt(record.code->x, record.code->y);
  if (!root) return nullptr;
  return Insert(root, record, record.code->x, record.code->y);
}

void RangeTree::DeleteSubtree(RangeNode* node) {
  if (!node) return;
  if (RangeBranch* branch = AsBranch(node)) {
    for (RangeNode*& child : branch->children) {
      DestroyNode(child);
      child = nullptr;
    }
  }
  DeleteRangeCode(node->code);
  node->code = nullptr;
}

std::int32_t RangeTree::EnsureChildCandidates(RangeBranch* node) {
  // An existing array is kept, along with whatever candidates it holds.
  if (node->candidates) return FXENC_OK;
  RangeCode** slots = AllocateArray<RangeCode*>(4);
  if (!slots) return FXENC_NO_MEMORY;
  for (int i = 0; i < 4; ++i) slots[i] = nullptr;
  node->candidates = slots;
  return FXENC_OK;
}

void RangeTree::ReleaseChildCandidates(RangeBranch* node) {
  if (!node || !node->candidates) return;
  for (int i = 0; i < 4; ++i) DeleteRangeCode(node->candidates[i]);
  Release(node->candidates);
  node->candidates = nullptr;
}

std::int32_t RangeTree::CollectTreeCodes(AllocationTracker& tracker, std::uint32_t cellCount,
                                         const CodingSchedule& schedule, SearchJob& job) const {
  const std::uint32_t across = planeWidth_ / 8, down = planeHeight_ / 8;
  if (cellCount != across * down) return -1;
  const std::size_t cells = cellCount;
  // Pointers first, then the kind bytes, in one block.
  const std::size_t pointerBytes = cells * 21 * sizeof(const RangeCode*);
  // Each 8x8 cell has 21 slots (one 8x8, four 4x4 and sixteen 2x2), stored once as pointers and
  // once as kind bytes. The pointers start the block and the bytes follow them.
  std::uint8_t* block = static_cast<std::uint8_t*>(tracker.TrackedAlloc(pointerBytes + cells * 21));
  if (!block) return -1;
  TreeCodeSnapshot& t = job.tree;
  t.block = block;
  t.blockCodes = reinterpret_cast<const RangeCode**>(block);
  t.quarterCodes = t.blockCodes + cells;
  t.sixteenthCodes = t.quarterCodes + 4 * cells;
  t.blockKinds = block + pointerBytes;
  t.quarterKinds = t.blockKinds + cells;
  t.sixteenthKinds = t.quarterKinds + 4 * cells;

  // Kind 0 marks no code or an entry index outside the schedule.
  auto kindOf = [&](const RangeCode* code) -> std::uint8_t {
    if (!code || code->entryIndex >= schedule.count) return 0;
    return static_cast<std::uint8_t>(schedule.entries[code->entryIndex].searchKind);
  };
  std::int32_t emitted = 0;
  std::size_t cell = 0;
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx, ++cell) {
      // Level 3 is the 8x8 node. In a tree shallower than 3, FindNode yields null and the whole
      // cell stays empty.
      const RangeNode* n = FindNode(bx * 8, by * 8, 3);
      // The snapshot points at codes the tree owns, so it holds only while those codes are neither
      // deleted nor rewritten.
      t.blockCodes[cell] = n ? n->code : nullptr;
      t.blockKinds[cell] = n ? kindOf(n->code) : 0;
      if (n && n->code) emitted += 4;
      const RangeBranch* b8 = AsBranch(n);
      for (int q = 0; q < 4; ++q) {
        const RangeNode* quarter = b8 ? b8->children[q] : nullptr;
        t.quarterCodes[4 * cell + q] = quarter ? quarter->code : nullptr;
        t.quarterKinds[4 * cell + q] = quarter ? kindOf(quarter->code) : 0;
        if (quarter && quarter->code) ++emitted;
        const RangeBranch* b4 = AsBranch(quarter);
        for (int s = 0; s < 4; ++s) {
          const RangeNode* sixteenth = b4 ? b4->children[s] : nullptr;
          // The index goes cell, then quarter, then child: cell 2, quarter 1, child 3 is 32 + 4 +
          // 3 = 39.
          const std::size_t at = 16 * cell + 4 * q + s;
          t.sixteenthCodes[at] = sixteenth ? sixteenth->code : nullptr;
          // A present 2x2 node without a code is split into pixels; it gets kind 255 so it differs
          // from an absent node, which gets 0.
          t.sixteenthKinds[at] = !sixteenth ? 0 : (sixteenth->code ? kindOf(sixteenth->code) : 255);
          // Every present 2x2 node counts, coded or not. An uncoded 8x8 with three coded quarters
          // and a fourth quarter split into four 2x2 nodes emits 3 + 4 = 7.
          if (sixteenth) ++emitted;
        }
      }
    }
  }
  return emitted;
}

void RangeTree::ReleaseTreeCodes(AllocationTracker& tracker, SearchJob& job) {
  // Resetting the snapshot nulls block, so a second call frees nothing.
  if (job.tree.block) tracker.TrackedFree(job.tree.block);
  job.tree = TreeCodeSnapshot();
}

namespace {
std::int32_t MeanOf(const RangeNode* n) {
  // The mean is kept in eighths, so 1003 gives 125; the result is capped at 255.
  const std::uint32_t m = n->meanTimes8 >> 3;
  return m > 255 ? 255 : static_cast<std::int32_t>(m);
}
std::int32_t Clamp255(std::int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
}  // namespace

std::int32_t QuantisedLevel(const std::int32_t* quantiser, std::int32_t prediction, std::int32_t mean) {
  // quantiser points at the centre of a table indexed by prediction - mean. If the table maps 28
  // to 24, prediction 128 and mean 100 come back as 104.
  return Clamp255(prediction - quantiser[prediction - mean]);
}

void RangeTree::QuantiseChildMeans(std::uint32_t x, std::uint32_t y, std::uint32_t level, std::int32_t prediction,
                                   const std::int32_t* const quantisers[5]) {
  RangeNode* n = FindCodedNode(x, y, level);
  if (!n) return;
  // A deeper coded node at a shared corner is reached from several quadrant calls. The sentinel
  // makes sure it is quantised only once, and later visits pass the prediction on unchanged.
  if (n->quantisedDifference == kUnquantised) {
    n->quantisedDifference = static_cast<std::int16_t>(quantisers[level][prediction - MeanOf(n)]);
    prediction = QuantisedLevel(quantisers[level], prediction, MeanOf(n));
  }
  if (level >= 1) {
    // h is half the side of a block at this level, 4 at level 3. The quadrants go in the same
    // order as in QuantiseMeans.
    const std::uint32_t h = blockUnit_ << (level - 1);
    QuantiseChildMeans(x, y, level - 1, prediction, quantisers);
    QuantiseChildMeans(x, y + h, level - 1, prediction, quantisers);
    QuantiseChildMeans(x + h, y, level - 1, prediction, quantisers);
    QuantiseChildMeans(x + h, y + h, level - 1, prediction, quantisers);
  }
}

const RangeNode* RangeTree::FirstBlock(const std::int32_t* topQuantiser, std::uint32_t topLevel,
                                       std::int32_t* level) const {
  const RangeNode* n = FindCodedNode(0, 0, topLevel);
  if (n) *level = QuantisedLevel(topQuantiser, kFirstPrediction, MeanOf(n));
  return n;
}

std::int32_t RangeTree::QuantiseMeans(const std::int32_t* const quantisers[5], std::uint32_t topLevel) {
  // topLevel indexes the five quantisers, hence the bound of 4.
  if (!roots_ || topLevel > 4) return FXENC_UNSUPPORTED_LAYOUT;
  const std::uint32_t side = blockUnit_ << topLevel;
  // Counts are rounded up, so a partial top block at the right or bottom edge still gets its own
  // column or row.
  const std::uint32_t columns = (planeWidth_ + side - 1) / side, rows = (planeHeight_ + side - 1) / side;
  // In the first row, each block writes its right neighbour's prediction into slot i + 1, so the
  // last column needs an extra slot.
  std::int32_t* predictions = AllocateArray<std::int32_t>(std::size_t{columns} + 1);
  if (!predictions) return FXENC_NO_MEMORY;
  predictions[0] = kFirstPrediction;
  std::int32_t status = FXENC_OK;
  for (std::uint32_t row = 0; row < rows && status == FXENC_OK; ++row) {
    const std::uint32_t y = row * side;
    for (std::uint32_t i = 0; i < columns; ++i) {
      const std::uint32_t x = i * side;
      RangeNode* n = FindCodedNode(x, y, topLevel);
      if (!n) {
        // A block no search could code: the tree is not finished and cannot be written.
        status = FXENC_UNSUPPORTED_LAYOUT;
        // The rest of this row and all later rows are skipped, and blocks already quantised keep
        // their differences.
        break;
      }
      // The first row runs left to right from 128, and each later block is predicted by the block
      // above it: row 0, column 1 uses column 0's level, and row 1, column 1 uses row 0, column
      // 1's level.
      n->quantisedDifference = static_cast<std::int16_t>(quantisers[topLevel][predictions[i] - MeanOf(n)]);
      const std::int32_t r = QuantisedLevel(quantisers[topLevel], predictions[i], MeanOf(n));
      if (row == 0) predictions[i + 1] = r;  // the first row predicts from the left neighbour
      predictions[i] = r;                    // the row below predicts from this block
      if (topLevel > 0) {
        const std::uint32_t h = side / 2;
        QuantiseChildMeans(x, y, topLevel - 1, r, quantisers);
        QuantiseChildMeans(x, y + h, topLevel - 1, r, quantisers);
        QuantiseChildMeans(x + h, y, topLevel - 1, r, quantisers);
        QuantiseChildMeans(x + h, y + h, topLevel - 1, r, quantisers);
      }
    }
  }
  Release(predictions);
  return status;
}

}  // namespace ov::fxenc
