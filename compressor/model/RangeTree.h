// One channel's coding decisions in a region: a quadtree under a grid of root blocks
// (16x16 with the full schedule) down to single pixels. A node at the level of its block
// either holds a code or not; storing a code removes everything below it, and a coded node
// whose four children all hold codes gives its own code up.
#pragma once

#include <cstdint>

#include "compressor/model/RangeCode.h"
#include "pixels/Allocator.h"

namespace ov::fxenc {

class AllocationTracker;
struct CodingSchedule;
struct Region;
struct SearchJob;

inline constexpr std::int16_t kUnquantised = -1000;
inline constexpr std::uint32_t kMaxTreeDepth = 7;  // 128x128 roots
// Every tree's first top block is predicted from this; the others from their neighbours.
inline constexpr std::int32_t kFirstPrediction = 128;

// The level a block of the given whole mean comes back at when its difference from the
// prediction goes through the quantiser (indexable by -255..255).
std::int32_t QuantisedLevel(const std::int32_t* quantiser, std::int32_t prediction, std::int32_t mean);

struct RangeNode : LibraryAllocated {
  std::uint8_t level = 0;  // 0 = 1x1
  std::uint32_t meanTimes8 = 0;
  std::int16_t quantisedDifference = kUnquantised;
  RangeCode* code = nullptr;  // null: the block is not coded at this level
  RangeNode* parent = nullptr;
};

// Nodes above single pixels.
struct RangeBranch : RangeNode {
  // Codes proposed for the four child positions, owned by the node; null when none.
  RangeCode** candidates = nullptr;
  RangeNode* children[4] = {};  // by child index: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
};

inline RangeBranch* AsBranch(RangeNode* n) { return n && n->level > 0 ? static_cast<RangeBranch*>(n) : nullptr; }
inline const RangeBranch* AsBranch(const RangeNode* n) {
  return n && n->level > 0 ? static_cast<const RangeBranch*>(n) : nullptr;
}

struct InsertionRecord {
  std::uint32_t level;
  std::uint32_t meanTimes8;
  const RangeCode* code;
};

class RangeTree {
 public:
  RangeTree() = default;
  ~RangeTree() { Clear(); }
  RangeTree(const RangeTree&) = delete;
  RangeTree& operator=(const RangeTree&) = delete;

  // Creates the roots over a plane of the given size (multiples of the root side): 0, -16
  // for a block unit other than 1, a depth above 7 or a plane the roots do not tile, -20
  // when memory runs out (nothing is kept then).
  std::int32_t Initialise(std::uint32_t blockUnit, std::uint32_t planeWidth, std::uint32_t planeHeight,
                          std::uint32_t depth);
  // The same over a region's padded plane of one channel.
  std::int32_t InitialiseForRegion(const Region& region, std::uint32_t channel, std::uint32_t depth);
  // Deletes every node, code and candidate array.
  void Clear();
  // Exchanges the whole of two trees.
  void Swap(RangeTree& other);

  std::uint32_t BlockUnit() const { return blockUnit_; }
  std::uint32_t PlaneWidth() const { return planeWidth_; }
  std::uint32_t PlaneHeight() const { return planeHeight_; }
  std::uint32_t Depth() const { return depth_; }
  std::uint32_t RootsAcross() const { return rootsAcross_; }
  std::uint32_t RootsDown() const { return rootsDown_; }
  std::uint32_t RootCount() const { return rootsAcross_ * rootsDown_; }
  std::uint32_t RootShift() const { return depth_; }  // x >> RootShift() is a root column
  RangeNode* RootAt(std::uint32_t x, std::uint32_t y) const;

  // Child index of (x, y) below a node of the given level.
  static std::uint32_t ChildIndex(std::uint32_t x, std::uint32_t y, std::uint32_t level) {
    return ((x >> (level - 1)) & 1u) + 2u * ((y >> (level - 1)) & 1u);
  }

  // The node of a level that holds (x, y); null when the level is deeper than the tree, the
  // point is off the plane or a node on the way is missing.
  RangeNode* FindNode(std::uint32_t x, std::uint32_t y, std::uint32_t level) const;
  // Descends from start toward the level while the child on the path exists.
  RangeNode* WalkDown(RangeNode* start, std::uint32_t x, std::uint32_t y, std::uint32_t level) const;
  // The first coded node at (x, y) from the level downwards.
  RangeNode* FindCodedNode(std::uint32_t x, std::uint32_t y, std::uint32_t level) const;
  // The coded node whose block covers (x, y); the root when none does.
  RangeNode* FindCoveringCode(std::uint32_t x, std::uint32_t y) const;
  // The node of (x, y, level) when it holds a code made by the entry.
  RangeNode* FindNodeWithEntry(std::uint32_t x, std::uint32_t y, std::uint32_t level, std::uint32_t entry) const;

  // Stores a copy of the record's code at (code x, code y, level) and returns the node;
  // null when memory runs out (the caller stops with -20) or the position lies outside.
  RangeNode* AddCandidate(const InsertionRecord& record);
  // Deletes every descendant with its codes, then the node's own code; the node's own
  // candidate array stays.
  void DeleteSubtree(RangeNode* node);

  // The node's candidate array (four null pointers when new): 0 or -20.
  static std::int32_t EnsureChildCandidates(RangeBranch* node);
  // Deletes the node's candidates and their array.
  static void ReleaseChildCandidates(RangeBranch* node);

  // Fills the job's tree snapshot for the cellCount 8x8 blocks of the plane (raster
  // order) in one block of the tracker: the count the refinement search will emit (4 per
  // coded 8x8 node, 1 per coded 4x4 child, 1 per 2x2 grandchild present), or -1 when the
  // block cannot be had or cellCount is not the plane's count of 8x8 blocks.
  std::int32_t CollectTreeCodes(AllocationTracker& tracker, std::uint32_t cellCount, const CodingSchedule& schedule,
                                SearchJob& job) const;
  static void ReleaseTreeCodes(AllocationTracker& tracker, SearchJob& job);

  // Predicts every coded block's mean from its neighbours and parents and stores the
  // quantised difference, block by block from the top-left corner of each top block of
  // side 2^topLevel. quantisers[l] is level l's quantiser, indexable by -255..255. 0, -16
  // when a top block's corner has no coded node, -20 when memory runs out.
  std::int32_t QuantiseMeans(const std::int32_t* const quantisers[5], std::uint32_t topLevel);
  // The coded block at the corner of the first top block, the one QuantiseMeans predicts
  // from 128, and the level its mean comes back at through the top level's quantiser;
  // null when the corner has no coded block.
  const RangeNode* FirstBlock(const std::int32_t* topQuantiser, std::uint32_t topLevel, std::int32_t* level) const;

 private:
  RangeNode* NewNode(std::uint32_t level, RangeNode* parent);
  static void DestroyNode(RangeNode* node);
  RangeNode* Insert(RangeNode* node, const InsertionRecord& record, std::uint32_t x, std::uint32_t y);
  void QuantiseChildMeans(std::uint32_t x, std::uint32_t y, std::uint32_t level, std::int32_t prediction,
                          const std::int32_t* const quantisers[5]);

  std::uint32_t blockUnit_ = 0;
  std::uint32_t planeWidth_ = 0, planeHeight_ = 0;
  std::uint32_t depth_ = 0;
  std::uint32_t rootsAcross_ = 0, rootsDown_ = 0;
  RangeNode** roots_ = nullptr;
};

}  // namespace ov::fxenc
