// Large buffers of the roads, each with its source: the plug-in's own movable memory first,
// the host's buffer procedures when that runs out, then own memory once more. Windows only.
#pragma once

#include <cstdint>

#include "platform/hostapi/HostApi.h"

namespace ov::format {

class MemoryBlock {
 public:
  enum Kind : std::int32_t {
    kNone = 0,
    kOwnLastTry = 1,  // own movable memory, the last try
    kHostBuffer = 2,  // the host's buffer procedures
    kOwnFirstTry = 3,
  };

  // Tries own memory, then (on -108) the host's buffers, then (on -108) own memory again;
  // 0 when one of them gave the block, else the last failure. A failure other than -108
  // ends the tries at once.
  HostErr Allocate(std::int32_t size);
  void* Lock(bool moveHigh);  // null for an empty block
  void Unlock();
  void Free();
  Kind kind() const { return kind_; }

 private:
  Kind kind_ = kNone;
  HostHandle own_ = nullptr;
  HostBufferId buffer_ = nullptr;
  const HostBufferProcs* bufferProcs_ = nullptr;  // the suite that lent buffer_
};

// A new block of size bytes: 0 and the block, or the failure (the block record is freed).
// A record that cannot be made gives -108.
HostErr NewMemoryBlock(std::int32_t size, MemoryBlock** block);
// Sizes computed in 64 bits: above the int32 limit the block cannot be had (-108).
HostErr NewMemoryBlock(std::int64_t size, MemoryBlock** block);
void DisposeMemoryBlock(MemoryBlock* block);  // frees the block; null is allowed

}  // namespace ov::format
