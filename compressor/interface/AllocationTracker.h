// The block table of one compression run: every allocation of a run is recorded here so
// that a failed, cancelled or finished run can release all of it in one sweep.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::fxenc {

class AllocationTracker {
 public:
  static constexpr std::int32_t kCapacity = 50000;

  // Forgets every block without releasing any.
  void Reset();
  // A block of `bytes` from the library allocator, recorded in the next slot; null when
  // memory runs out or every slot is in use.
  void* TrackedAlloc(std::size_t bytes);
  // Releases a recorded block: 0, or -19 for null or a block the table does not hold
  // (nothing is released then). Trailing empty slots are given back.
  std::int32_t TrackedFree(void* block);
  // Releases every recorded block; 0.
  std::int32_t FreeAllTracked();

  std::int32_t Count() const { return count_; }

 private:
  std::int32_t count_ = 0;
  void* slots_[kCapacity] = {};
};

// A tracked array of `count` trivially copyable elements; null on overflow or failure.
template <class T>
T* TrackedArray(AllocationTracker& tracker, std::size_t count) {
  if (count != 0 && sizeof(T) > SIZE_MAX / count) return nullptr;
  return static_cast<T*>(tracker.TrackedAlloc(count * sizeof(T)));
}

}  // namespace ov::fxenc
