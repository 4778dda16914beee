#include "tests/support/AllocationFailure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace ov::testing {
namespace {

std::atomic<std::uint8_t> g_fillPattern{0};

void FillAsked(void* block, std::size_t bytes) noexcept {
  if (block) std::memset(block, g_fillPattern.load(), bytes);
}
void IgnoreGiven(const void*) noexcept {}
const allocation_control::Watcher kFiller{FillAsked, IgnoreGiven};

}  // namespace

FillNewBlocks::FillNewBlocks(std::uint8_t pattern)
    : previousPattern_(g_fillPattern.exchange(pattern)), previous_(allocation_control::Watch(&kFiller)) {}
FillNewBlocks::~FillNewBlocks() {
  allocation_control::Watch(previous_);
  g_fillPattern = previousPattern_;
}

std::uint64_t ExpectEveryAllocationFailureHandled(const std::function<int()>& attempt, int failureStatus) {
  const std::int64_t liveBefore = allocation_control::Live();
  const std::uint64_t before = allocation_control::Count();
  EXPECT_EQ(attempt(), 0) << "the attempt fails without any injected failure";
  const std::uint64_t allocations = allocation_control::Count() - before;
  EXPECT_EQ(allocation_control::Live(), liveBefore) << "a normal run leaks";
  for (std::uint64_t k = 1; k <= allocations; ++k) {
    FailAllocation guard(k);
    const int status = attempt();
    if (guard.Fired()) {
      EXPECT_EQ(status, failureStatus) << "allocation " << k << " failed but the status is not " << failureStatus;
    }
    EXPECT_EQ(allocation_control::Live(), liveBefore) << "leak after allocation " << k << " failed";
  }
  return allocations;
}

}  // namespace ov::testing
