// Test helpers over the library allocator's failure hook.
#pragma once

#include <cstdint>
#include <functional>

#include "pixels/Allocator.h"

namespace ov::testing {

// Arms a failure of the k-th library allocation (1-based) for the life of the guard.
class FailAllocation {
 public:
  explicit FailAllocation(std::uint64_t k) { allocation_control::FailAt(k); }
  ~FailAllocation() { allocation_control::FailAt(0); }
  bool Fired() const { return allocation_control::Fired(); }
};

// Makes every library allocation above `bytes` fail for the life of the guard.
class LimitAllocationSize {
 public:
  explicit LimitAllocationSize(std::size_t bytes) { allocation_control::LimitBytes(bytes); }
  ~LimitAllocationSize() { allocation_control::LimitBytes(0); }
};

// Fills every block the library allocates with `pattern` for the life of the guard, so that
// a test reading samples nobody wrote sees the pattern whatever the allocator leaves there.
// A watcher already in place (a meter) is still told of every block. Guards nest; each gives
// back the watcher it replaced.
class FillNewBlocks {
 public:
  explicit FillNewBlocks(std::uint8_t pattern);
  ~FillNewBlocks();
  FillNewBlocks(const FillNewBlocks&) = delete;
  FillNewBlocks& operator=(const FillNewBlocks&) = delete;

 private:
  std::uint8_t previousPattern_;
  const allocation_control::Watcher* previous_;
};

// Runs attempt once normally (it must answer 0), then once with each of its library
// allocations failing in turn. Each failing run must answer failureStatus (the out-of-memory
// status: 1 inside the image library, -20 in the compressor), and every run must release
// all it allocated. Returns the number of allocations of a normal run.
std::uint64_t ExpectEveryAllocationFailureHandled(const std::function<int()>& attempt, int failureStatus = 1);

}  // namespace ov::testing
