#include "tests/support/AllocationFailure.h"

#include <gtest/gtest.h>

namespace ov::testing {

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
