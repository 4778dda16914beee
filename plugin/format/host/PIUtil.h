// Every host procedure the plug-in calls, wrapped: each reads the host's record of the
// current call, calls one procedure and, where the procedure can fail, reports the failure
// and throws (unit PIUtil). The roads use nothing else to reach the host. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/hostapi/HostApi.h"

namespace ov::format {

class MemoryBlock;

// Failing wrappers: report, then throw.
void RequireBufferProcs();
void RequireAdvanceState();
void RequireHandleProcs();
void AdvanceState();
// Reads the whole data fork into a new locked block; an empty file fails as -30501.
void ReadWholeDataFork(std::intptr_t dataFork, MemoryBlock** block, void** data, std::int32_t* length);
HostHandle NewHostHandle(std::int32_t size);
MemoryBlock* NewMemoryBlockOrThrow(std::int32_t size);
MemoryBlock* NewMemoryBlockOrThrow(std::int64_t size);
void CloseReadDescriptor(HostReadToken* token);
void CloseWriteDescriptor(HostWriteToken* token);
HostFourCC GetDescriptorEnum(HostReadToken token);
void PutDescriptorEnum(HostWriteToken token, HostFourCC key, HostFourCC type, HostFourCC value);
double GetDescriptorUnitFloat(HostReadToken token, HostFourCC* unit);
void PutDescriptorUnitFloat(HostWriteToken token, HostFourCC key, HostFourCC unit, double value);
HostHandle GetDescriptorAlias(HostReadToken token);
void DisplayPixels(const HostPixelMap* source, const HostRect16* sourceRect, std::int32_t destinationRow,
                   std::int32_t destinationColumn, HDC dc);

// Plain wrappers.
bool TestAbort();
void UpdateProgress(std::int32_t done, std::int32_t total);
bool UpdateProgressAndTestAbort(std::int32_t percent);  // progress (percent, 100), then abort
void SeekDataFork(std::intptr_t dataFork);
void ReadDataFork(std::intptr_t dataFork, std::int32_t* count, void* buffer);
void WriteDataFork(std::intptr_t dataFork, std::int32_t count, const void* buffer);
std::int64_t GetDataForkSize(std::intptr_t dataFork);
void DisposeHostHandle(HostHandle h);
std::int32_t GetHostHandleSize(HostHandle h);
void* LockHostHandle(HostHandle h, bool moveHigh);
void UnlockHostHandle(HostHandle h);
void FreeMemoryBlock(MemoryBlock* block);  // frees and deletes; null is allowed
void* LockMemoryBlock(MemoryBlock* block, bool moveHigh);
void UnlockMemoryBlock(MemoryBlock* block);
bool DescriptorParamsAvailable();
HostReadToken OpenReadDescriptor();  // null: nothing to read
HostWriteToken OpenWriteDescriptor();
bool ShouldShowDialog();
bool GetDescriptorKey(HostReadToken token, HostFourCC* key, HostFourCC* type);
// The unit of the last unit float read.
HostFourCC LastUnitRead();

// A memory block allocated and locked for a scope, freed when it ends.
class LockedBlock {
 public:
  explicit LockedBlock(std::int64_t size);
  ~LockedBlock();
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  void* data() const { return data_; }

 private:
  MemoryBlock* block_;
  void* data_;
};

// Writes the resolutions into the resolution block of an image-resources handle, if it has
// one that can hold them.
void SetResolutionResource(HostHandle resources, double horizontal, double vertical);

// A 24-bit RGB copy of a pixel map, each pixel converted by the host's colour services. The
// result's pixels live in *block, which the caller frees.
void ConvertToRgbPreview(const HostPixelMap& source, HostPixelMap* result, MemoryBlock** block);

}  // namespace ov::format
