/*
 * Exercises AllocationTracker's slot table. A block is released only when freed through the
 * tracker that recorded it; a repeated, null or foreign free returns -19 and releases nothing.
 * Count follows the highest used slot, not the number of live blocks. A full table or a failed
 * allocation records nothing, and Reset forgets records without releasing them.
 * allocation_control::Live, read before and after, shows that no block leaks and none is released
 * twice.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "compressor/interface/AllocationTracker.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

TEST(AllocationTracker, FreeingTwiceOrAForeignBlockReleasesNothing) {
  const auto tracker = std::make_unique<AllocationTracker>();
  const std::int64_t live = allocation_control::Live();
  void* a = tracker->TrackedAlloc(16);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(tracker->TrackedFree(a), 0);
  // A second free of the same block, a null pointer and a stack address all return -19.
  EXPECT_EQ(tracker->TrackedFree(a), -19);
  EXPECT_EQ(tracker->TrackedFree(nullptr), -19);
  int local = 0;
  EXPECT_EQ(tracker->TrackedFree(&local), -19);
  EXPECT_EQ(allocation_control::Live(), live);
}

// Freeing b leaves a hole at slot 1 and Count stays 4. Freeing d drops Count to 3; freeing c drops
// it past b's hole to 1. e then fills slot 1, so Count is 2 until both remaining blocks go.
TEST(AllocationTracker, CountShrinksPastEmptySlotsOnlyFromTheTop) {
  const auto tracker = std::make_unique<AllocationTracker>();
  void* a = tracker->TrackedAlloc(1);
  void* b = tracker->TrackedAlloc(1);
  void* c = tracker->TrackedAlloc(1);
  void* d = tracker->TrackedAlloc(1);
  ASSERT_EQ(tracker->Count(), 4);
  EXPECT_EQ(tracker->TrackedFree(b), 0);
  EXPECT_EQ(tracker->Count(), 4);  // a hole below the top
  EXPECT_EQ(tracker->TrackedFree(d), 0);
  EXPECT_EQ(tracker->Count(), 3);
  EXPECT_EQ(tracker->TrackedFree(c), 0);
  EXPECT_EQ(tracker->Count(), 1);  // c's slot and b's hole both given back
  void* e = tracker->TrackedAlloc(1);
  EXPECT_EQ(tracker->Count(), 2);
  EXPECT_EQ(tracker->TrackedFree(a), 0);
  EXPECT_EQ(tracker->Count(), 2);
  EXPECT_EQ(tracker->TrackedFree(e), 0);
  EXPECT_EQ(tracker->Count(), 0);
}

// kCapacity blocks fill the table, the next request returns null with Count unchanged, and one
// free makes room again.
TEST(AllocationTracker, AFullTableRefusesLikeMissingMemory) {
  const auto tracker = std::make_unique<AllocationTracker>();
  const std::int64_t live = allocation_control::Live();
  std::vector<void*> blocks;
  for (std::int32_t i = 0; i < AllocationTracker::kCapacity; ++i) {
    blocks.push_back(tracker->TrackedAlloc(1));
    ASSERT_NE(blocks.back(), nullptr);
  }
  EXPECT_EQ(tracker->TrackedAlloc(1), nullptr);
  EXPECT_EQ(tracker->Count(), AllocationTracker::kCapacity);
  EXPECT_EQ(tracker->TrackedFree(blocks.back()), 0);
  EXPECT_NE(tracker->TrackedAlloc(1), nullptr);
  EXPECT_EQ(tracker->FreeAllTracked(), 0);
  EXPECT_EQ(tracker->Count(), 0);
  EXPECT_EQ(allocation_control::Live(), live);
}

// The allocation made while FailAllocation is in scope returns null, and Fired confirms it was the
// refused one; the tracker still counts only the first block.
TEST(AllocationTracker, AFailedAllocationRecordsNothing) {
  const auto tracker = std::make_unique<AllocationTracker>();
  ASSERT_NE(tracker->TrackedAlloc(8), nullptr);
  {
    ov::testing::FailAllocation fail(1);
    EXPECT_EQ(tracker->TrackedAlloc(8), nullptr);
    EXPECT_TRUE(fail.Fired());
  }
  EXPECT_EQ(tracker->Count(), 1);
  tracker->FreeAllTracked();
}

// After Reset the block is unknown to the tracker, so TrackedFree refuses it and Release frees it
// directly.
TEST(AllocationTracker, ResetForgetsWithoutReleasing) {
  const auto tracker = std::make_unique<AllocationTracker>();
  void* a = tracker->TrackedAlloc(8);
  tracker->Reset();
  EXPECT_EQ(tracker->Count(), 0);
  EXPECT_EQ(tracker->TrackedFree(a), -19);
  Release(a);
}

}  // namespace
}  // namespace ov::fxenc
