#include "platform/hostapi/HandleEmulation.h"

#include <windows.h>

namespace {

struct KitHandleRecord {
  void* data;  // first, as in the host's handles
  HGLOBAL block;
  std::int32_t size;
};

KitHandleRecord* Record(HostHandle h) { return reinterpret_cast<KitHandleRecord*>(h); }

// Zero-byte global blocks cannot be locked; a handle always holds at least one byte.
SIZE_T BlockBytes(std::int32_t size) { return size > 0 ? SIZE_T(size) : 1; }

}  // namespace

HostHandle KitNewHandle(std::int32_t size) {
  if (size < 0) return nullptr;
  auto* record = static_cast<KitHandleRecord*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(KitHandleRecord)));
  if (record == nullptr) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, BlockBytes(size));
  void* data = block != nullptr ? GlobalLock(block) : nullptr;
  if (data == nullptr) {
    if (block != nullptr) GlobalFree(block);
    GlobalFree(record);
    return nullptr;
  }
  record->data = data;
  record->block = block;
  record->size = size;
  return reinterpret_cast<HostHandle>(record);
}

void KitDisposeHandle(HostHandle h) {
  if (h == nullptr) return;
  KitHandleRecord* record = Record(h);
  GlobalUnlock(record->block);
  GlobalFree(record->block);
  GlobalFree(record);
}

std::int32_t KitGetHandleSize(HostHandle h) { return h != nullptr ? Record(h)->size : 0; }

HostErr KitSetHandleSize(HostHandle h, std::int32_t size) {
  if (h == nullptr || size < 0) return kHostParameterError;
  KitHandleRecord* record = Record(h);
  GlobalUnlock(record->block);
  HGLOBAL grown = GlobalReAlloc(record->block, BlockBytes(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (grown == nullptr) {
    record->data = GlobalLock(record->block);
    return kHostOutOfMemory;
  }
  record->block = grown;
  record->data = GlobalLock(grown);
  // Shrinking to zero and growing again must not show old bytes: a handle of size 0 keeps
  // one byte, cleared here.
  if (size == 0) static_cast<std::uint8_t*>(record->data)[0] = 0;
  record->size = size;
  return kHostNoError;
}

void* KitLockHandle(HostHandle h, HostBool) { return h != nullptr ? Record(h)->data : nullptr; }

void KitUnlockHandle(HostHandle) {}
