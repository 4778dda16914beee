/*
 * Allocates large buffers from one of two sources and records which one in kind_, so Lock, Unlock
 * and Free dispatch to the matching calls. Allocate first releases any earlier block, then tries
 * own memory, the host's buffer procedures and own memory again. NewMemoryBlock wraps a fresh
 * record and disposes it when allocation fails. Its 64-bit overload checks the size with
 * BlockSizeOf first.
 */
#include "plugin/format/windows/MemoryBlock.h"

#include <new>

#include "platform/hostapi/HandleEmulation.h"
#include "platform/hostapi/HostKit.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/windows/BlockSize.h"

namespace ov::format {

namespace {

// Null when no format record is current, when the record has no buffer suite, or when the kit
// reports that suite unavailable.
const HostBufferProcs* HostBuffers() {
  const HostFormatRecord* record = CurrentFormatRecord();
  const HostBufferProcs* procs = record != nullptr ? record->bufferProcs : nullptr;
  return KitBufferProcsAvailable(procs) ? procs : nullptr;
}

}  // namespace

HostErr MemoryBlock::Allocate(std::int32_t size) {
  Free();
  if (size < 0) return kHostOutOfMemory;
  own_ = KitNewHandle(size);
  if (own_ != nullptr) {
    kind_ = kOwnFirstTry;
    return kHostNoError;
  }
  // A host without buffer procedures has none to lend: the same as lending none.
  if (const HostBufferProcs* procs = HostBuffers()) {
    HostBufferId id = nullptr;
    const HostErr err = procs->allocate(size, &id);
    if (err == kHostNoError && id != nullptr) {
      buffer_ = id;
      bufferProcs_ = procs;
      kind_ = kHostBuffer;
      return kHostNoError;
    }
    // Only out-of-memory, or success with no buffer id, falls through to the last own-memory try;
    // any other host error is returned at once.
    if (err != kHostOutOfMemory && err != kHostNoError) return err;
  }
  own_ = KitNewHandle(size);
  if (own_ != nullptr) {
    kind_ = kOwnLastTry;
    return kHostNoError;
  }
  return kHostOutOfMemory;
}

void* MemoryBlock::Lock(bool moveHigh) {
  switch (kind_) {
    case kOwnFirstTry:
    case kOwnLastTry:
      return KitLockHandle(own_, moveHigh);
    case kHostBuffer:
      return bufferProcs_->lock(buffer_, moveHigh);
    default:
      return nullptr;
  }
}

void MemoryBlock::Unlock() {
  switch (kind_) {
    case kOwnFirstTry:
    case kOwnLastTry:
      KitUnlockHandle(own_);
      break;
    case kHostBuffer:
      bufferProcs_->unlock(buffer_);
      break;
    default:
      break;
  }
}

void MemoryBlock::Free() {
  switch (kind_) {
    case kOwnFirstTry:
    case kOwnLastTry:
      KitDisposeHandle(own_);
      break;
    case kHostBuffer:
      bufferProcs_->free(buffer_);
      break;
    default:
      break;
  }
  // The fields are cleared after release, so a second Free does nothing and a Lock on a freed
  // block returns null.
  own_ = nullptr;
  buffer_ = nullptr;
  bufferProcs_ = nullptr;
  kind_ = kNone;
}

HostErr NewMemoryBlock(std::int32_t size, MemoryBlock** block) {
  *block = nullptr;
  auto* made = new (std::nothrow) MemoryBlock;
  if (made == nullptr) return kHostOutOfMemory;
  const HostErr err = made->Allocate(size);
  if (err != kHostNoError) {
    DisposeMemoryBlock(made);
    return err;
  }
  *block = made;
  return kHostNoError;
}

HostErr NewMemoryBlock(std::int64_t size, MemoryBlock** block) {
  *block = nullptr;
  std::int32_t bytes = 0;
  // A negative size gives -108 here, before any record is made.
  const HostErr err = BlockSizeOf({size}, &bytes);
  if (err != kHostNoError) return err;
  return NewMemoryBlock(bytes, block);
}

void DisposeMemoryBlock(MemoryBlock* block) {
  if (block == nullptr) return;
  block->Free();
  delete block;
}

}  // namespace ov::format
