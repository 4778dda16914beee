/*
 * Implements the allocation test guards. FillNewBlocks installs one shared watcher: it fills each
 * new block with the current pattern and passes both events to the watcher that was in place
 * before, kept in g_below. ExpectEveryAllocationFailureHandled counts the allocations and live
 * blocks of a clean run. It then reruns the attempt with each allocation failing in turn, checking
 * the status and that live blocks return to where they were.
 */
#include "tests/support/AllocationFailure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace ov::testing {
namespace {

// Each guard saves the old pattern and puts it back, so nested guards unwind in order.
std::atomic<std::uint8_t> g_fillPattern{0};
// The watcher the outermost filler found in place (a meter), still told of every block.
std::atomic<const allocation_control::Watcher*> g_below{nullptr};

void FillAsked(void* block, std::size_t bytes) noexcept {
  // A null block from a failed allocation is not written, but it is still reported below.
  if (block) std::memset(block, g_fillPattern.load(), bytes);
  if (const allocation_control::Watcher* below = g_below.load()) below->asked(block, bytes);
}
void PassGiven(const void* block) noexcept {
  if (const allocation_control::Watcher* below = g_below.load()) below->given(block);
}
// Every guard installs this same object, and nested guards recognise it by its address.
const allocation_control::Watcher kFiller{FillAsked, PassGiven};

}  // namespace

FillNewBlocks::FillNewBlocks(std::uint8_t pattern)
    : previousPattern_(g_fillPattern.exchange(pattern)), previous_(allocation_control::Watch(&kFiller)) {
  // A nested guard finds kFiller itself in place; setting g_below to it would make the watcher
  // call itself without end.
  if (previous_ != &kFiller) g_below = previous_;
}
FillNewBlocks::~FillNewBlocks() {
  allocation_control::Watch(previous_);
  // Only the outermost guard clears g_below; inner ones reinstall kFiller, which still forwards.
  if (previous_ != &kFiller) g_below = nullptr;
  g_fillPattern = previousPattern_;
}

std::uint64_t ExpectEveryAllocationFailureHandled(const std::function<int()>& attempt, int failureStatus) {
  const std::int64_t liveBefore = allocation_control::Live();
  const std::uint64_t before = allocation_control::Count();
  // A clean run must succeed, or an injected failure could not be told from an ordinary one.
  EXPECT_EQ(attempt(), 0) << "the attempt fails without any injected failure";
  const std::uint64_t allocations = allocation_control::Count() - before;
  EXPECT_EQ(allocation_control::Live(), liveBefore) << "a normal run leaks";
  // With 3 allocations, the attempt runs three more times, failing the first, second and third in
  // turn.
  for (std::uint64_t k = 1; k <= allocations; ++k) {
    FailAllocation guard(k);
    const int status = attempt();
    // A run may end before reaching its k-th allocation; then only the leak check applies.
    if (guard.Fired()) {
      EXPECT_EQ(status, failureStatus) << "allocation " << k << " failed but the status is not " << failureStatus;
    }
    EXPECT_EQ(allocation_control::Live(), liveBefore) << "leak after allocation " << k << " failed";
  }
  return allocations;
}

}  // namespace ov::testing
