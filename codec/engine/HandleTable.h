// The codec's contexts as its callers see them: opaque 32-bit handles. A handle is never
// an address: it names a slot of one process-wide table of live contexts together with
// the slot's generation, so a closed, stale, forged or foreign handle is refused before
// any context memory is read. The table is the only state that contexts share; a mutex
// guards it.
#pragma once

#include <cstdint>
#include <new>

#include "codec/engine/CodecErrors.h"
#include "pixels/Allocator.h"

namespace ov {

constexpr std::uint32_t kDecoderTag = 0x4445434F;  // 'DECO'
constexpr std::uint32_t kEncoderTag = 0x454E434F;  // 'ENCO'

// Contexts the table can hold at once; opening beyond that fails as out of memory.
constexpr std::uint32_t kMaxLiveContexts = 1024;

class HandleObject : public LibraryAllocated {
 public:
  virtual ~HandleObject() {
    openFlag = 0;
    tag = 0;
  }
  HandleObject(const HandleObject&) = delete;
  HandleObject& operator=(const HandleObject&) = delete;

  std::int32_t openFlag = 0;  // 1 while the context is handed out
  std::uint32_t tag = 0;

 protected:
  explicit HandleObject(std::uint32_t kind) : tag(kind) {}
};

// Enters a fully set-up context into the table and sets its open flag: its handle (never
// 0), or 0 when the table is full.
std::int32_t RegisterHandle(HandleObject* context);
// The open context of that kind behind the handle, or null. Never faults, whatever the value.
HandleObject* ResolveHandle(std::int32_t handle, std::uint32_t tag);
// Takes the context out of the table (its handle and every copy of it are refused from
// now on) and clears its open flag; the caller destroys it. Null when the handle is refused.
HandleObject* RetireHandle(std::int32_t handle, std::uint32_t tag);

// The context of a handle as its own type.
template <class Context>
Context* ResolveContext(std::int32_t handle) {
  return static_cast<Context*>(ResolveHandle(handle, Context::kTag));
}

// The context of a handle whose parameter block is present and, where checked, of its
// size: null with the refusal's code in *refusal otherwise.
template <class Context, class Block>
Context* EnterContext(std::int32_t handle, const Block* block, bool checkSize,
                      std::int32_t* refusal) {
  Context* context = ResolveContext<Context>(handle);
  if (context == nullptr) {
    *refusal = kCodecBadHandle;
  } else if (block == nullptr) {
    *refusal = kCodecNullPointer;
  } else if (checkSize && block->size != static_cast<std::int32_t>(sizeof(Block))) {
    *refusal = kCodecBadSize;
  } else {
    return context;
  }
  return nullptr;
}

// A new context of that kind, set up and registered: its handle in *handleOut (left
// alone on failure) and 0; a null out pointer or no memory for it gives its code.
template <class Context>
std::int32_t OpenContext(std::int32_t* handleOut) {
  if (handleOut == nullptr) return kCodecNullPointer;
  auto* context = new (std::nothrow) Context();
  if (context == nullptr) return kCodecNoMemory;
  if (context->SetUp() != kStatusOk) {
    delete context;
    return kCodecNoMemory;
  }
  const std::int32_t handle = RegisterHandle(context);
  if (handle == 0) {
    delete context;
    return kCodecNoMemory;
  }
  *handleOut = handle;
  return kCodecOk;
}

// Retires the handle and destroys its context; a handle that names no open context of
// that kind is refused.
template <class Context>
std::int32_t CloseContext(std::int32_t handle) {
  HandleObject* context = RetireHandle(handle, Context::kTag);
  if (context == nullptr) return kCodecBadHandle;
  delete context;
  return kCodecOk;
}

}  // namespace ov
