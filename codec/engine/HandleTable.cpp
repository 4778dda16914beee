// The table of live contexts behind the handles. A handle is (generation << 10 | slot)
// XOR a fixed mask. Slots are taken round-robin and a slot's generation moves on when its
// context closes, so a handle is reused only after 2^31 openings.
#include <mutex>

#include "codec/engine/HandleTable.h"

namespace ov {
namespace {

constexpr std::uint32_t kSlotBits = 10;
static_assert((1u << kSlotBits) == kMaxLiveContexts, "the slot field addresses the whole table");
constexpr std::uint32_t kGenerationBits = 21;
constexpr std::uint32_t kGenerationMask = (1u << kGenerationBits) - 1;
constexpr std::uint32_t kHandleMask = 0x2C5A93E7;

struct Slot {
  HandleObject* context = nullptr;
  std::uint32_t generation = 0;
};

std::mutex tableLock;
Slot slots[kMaxLiveContexts];
std::uint32_t nextSlot = 0;

std::int32_t HandleOf(std::uint32_t slot, std::uint32_t generation) {
  return static_cast<std::int32_t>(((generation << kSlotBits) | slot) ^ kHandleMask);
}

// The slot that a handle names while its generation is current and a context lives there.
Slot* Lookup(std::int32_t handle) {
  const std::uint32_t raw = static_cast<std::uint32_t>(handle) ^ kHandleMask;
  Slot& slot = slots[raw & (kMaxLiveContexts - 1)];
  if (slot.context == nullptr || slot.generation != raw >> kSlotBits) return nullptr;
  return &slot;
}

}  // namespace

std::int32_t RegisterHandle(HandleObject* context) {
  if (context == nullptr) return 0;
  std::lock_guard<std::mutex> hold(tableLock);
  for (std::uint32_t k = 0; k < kMaxLiveContexts; ++k) {
    const std::uint32_t n = (nextSlot + k) % kMaxLiveContexts;
    Slot& slot = slots[n];
    if (slot.context != nullptr) continue;
    // 0 is the "no handle" of every caller: the generation that would give it is skipped.
    if (HandleOf(n, slot.generation) == 0) slot.generation = (slot.generation + 1) & kGenerationMask;
    slot.context = context;
    context->openFlag = 1;
    nextSlot = (n + 1) % kMaxLiveContexts;
    return HandleOf(n, slot.generation);
  }
  return 0;
}

HandleObject* ResolveHandle(std::int32_t handle, std::uint32_t tag) {
  std::lock_guard<std::mutex> hold(tableLock);
  Slot* slot = Lookup(handle);
  if (slot == nullptr) return nullptr;
  HandleObject* context = slot->context;
  return context->openFlag == 1 && context->tag == tag ? context : nullptr;
}

HandleObject* RetireHandle(std::int32_t handle, std::uint32_t tag) {
  std::lock_guard<std::mutex> hold(tableLock);
  Slot* slot = Lookup(handle);
  if (slot == nullptr) return nullptr;
  HandleObject* context = slot->context;
  if (context->openFlag != 1 || context->tag != tag) return nullptr;
  slot->context = nullptr;
  slot->generation = (slot->generation + 1) & kGenerationMask;
  context->openFlag = 0;
  return context;
}

}  // namespace ov
