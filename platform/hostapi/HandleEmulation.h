// The plug-ins' own movable handles: Windows global memory shaped like the host's handles.
// A handle leads to a master record whose first field is the data pointer of a zero-filled
// data block, locked for the handle's life so the pointer stays valid. Windows only.
#pragma once

#include "platform/hostapi/HostApi.h"

// Null when the memory cannot be had (the callers' -108) or the size is negative.
HostHandle KitNewHandle(std::int32_t size);
void KitDisposeHandle(HostHandle h);  // null is allowed
std::int32_t KitGetHandleSize(HostHandle h);
// Grows or shrinks the block, zero-filling what it gains; on failure (-108) the handle
// keeps its old size and contents.
HostErr KitSetHandleSize(HostHandle h, std::int32_t size);
// The data pointer; the move-high request has no meaning here.
void* KitLockHandle(HostHandle h, HostBool moveHigh);
void KitUnlockHandle(HostHandle h);
