#include "compressor/interface/AllocationTracker.h"

#include "compressor/Fxenc32.h"
#include "pixels/Allocator.h"

namespace ov::fxenc {

void AllocationTracker::Reset() {
  for (std::int32_t i = 0; i < count_; ++i) slots_[i] = nullptr;
  count_ = 0;
}

void* AllocationTracker::TrackedAlloc(std::size_t bytes) {
  if (count_ >= kCapacity) return nullptr;
  void* block = Allocate(bytes);
  if (!block) return nullptr;
  slots_[count_++] = block;
  return block;
}

std::int32_t AllocationTracker::TrackedFree(void* block) {
  if (!block) return FXENC_NOT_TRACKED;
  // A live block sits in exactly one slot, so the search may start from the newest:
  // runs release mostly what they allocated last.
  std::int32_t slot = count_;
  while (slot-- > 0 && slots_[slot] != block) {
  }
  if (slot < 0) return FXENC_NOT_TRACKED;
  slots_[slot] = nullptr;
  while (count_ > 0 && slots_[count_ - 1] == nullptr) --count_;
  Release(block);
  return FXENC_OK;
}

std::int32_t AllocationTracker::FreeAllTracked() {
  for (std::int32_t i = 0; i < count_; ++i) {
    Release(slots_[i]);
    slots_[i] = nullptr;
  }
  count_ = 0;
  return FXENC_OK;
}

}  // namespace ov::fxenc
