/*
 * Gives the plug-in's code one layer over the host: checks that the host procedures exist, reads
 * and writes the data fork as a Windows file handle, and allocates and locks memory blocks and
 * host handles. It also reads and writes descriptor values, passes on progress and abort queries,
 * and converts a pixel map into a packed RGB preview. Each call looks up the current format record
 * again. The only shared state is the unit of the last unit float read, which LastUnitRead
 * returns.
 */
#include "plugin/format/host/PIUtil.h"

#include <cstring>

#include "platform/hostapi/HostKit.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/host/ResolutionResource.h"
#include "plugin/format/windows/MemoryBlock.h"
#include "plugin/format/windows/WinGlue.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "PIUtil";
// Set by every GetDescriptorUnitFloat, even when its caller passes no unit pointer. It stays 0
// until the first read.
HostFourCC g_lastUnit = 0;

HostFormatRecord* Record() { return CurrentFormatRecord(); }

HostDescriptorParameters* Descriptors() { return Record() != nullptr ? Record()->descriptorParameters : nullptr; }

const HostHandleProcs* HandleProcs() { return Record() != nullptr ? Record()->handleProcs : nullptr; }

// The data fork value is taken to be a Windows file HANDLE; every file helper below goes through
// this cast.
HANDLE FileOf(std::intptr_t dataFork) { return reinterpret_cast<HANDLE>(dataFork); }

// A host result fails when its low 16 bits are not zero.
void Check(std::int32_t result, std::int32_t line) {
  const auto code = std::int16_t(result & 0xFFFF);
  if (code != 0) Fail(code, kUnit, line);
}

}  // namespace

// A missing record passes null to the kit test, so the check fails as missing host procedures
// instead of dereferencing it.
void RequireBufferProcs() {
  if (!KitBufferProcsAvailable(Record() != nullptr ? Record()->bufferProcs : nullptr))
    Fail(kMissingHostProcs, kUnit, 49);
}

void RequireAdvanceState() {
  if (!KitAdvanceStateAvailable(Record() != nullptr ? Record()->advanceState : nullptr))
    Fail(kMissingHostProcs, kUnit, 56);
}

void RequireHandleProcs() {
  if (!KitHandleProcsAvailable(HandleProcs())) Fail(kMissingHostProcs, kUnit, 63);
}

void AdvanceState() {
  if (Record() == nullptr || Record()->advanceState == nullptr) Fail(kMissingHostProcs, kUnit, 70);
  // Reached only with a bound proc. Its result goes through the same low-16-bit check.
  Check(Record()->advanceState(), 70);
}

// The outputs are cleared first, so after any failure they read null and 0. On success the caller
// owns the block and frees it with FreeMemoryBlock, as DecodeFIFImage does.
void ReadWholeDataFork(std::intptr_t dataFork, MemoryBlock** block, void** data, std::int32_t* length) {
  *block = nullptr;
  *data = nullptr;
  *length = 0;
  SeekDataFork(dataFork);
  const std::int64_t size = GetDataForkSize(dataFork);
  // An empty file, or a size query that answers less than 1, fails as unreadable before anything
  // is allocated.
  if (size <= 0) Fail(kCannotRead, kUnit, 132);
  // The 64-bit overload is the one chosen for this size.
  MemoryBlock* made = NewMemoryBlockOrThrow(size);
  try {
    void* bytes = LockMemoryBlock(made, true);
    ReadFileExactly(FileOf(dataFork), std::int32_t(size), bytes);
    *block = made;
    *data = bytes;
    *length = std::int32_t(size);
  } catch (...) {
    // Freed here because the outputs have not yet been given the block, so the caller would not
    // free it.
    FreeMemoryBlock(made);
    throw;
  }
}

HostHandle NewHostHandle(std::int32_t size) {
  // A null answer means either missing handle procs or a create that failed; both are reported as
  // out of memory.
  HostHandle h = KitHandleProcsAvailable(HandleProcs()) ? HandleProcs()->create(size) : nullptr;
  if (h == nullptr) Fail(kOutOfMemory, kUnit, 159);
  return h;
}

// Both overloads report under the same tag and differ only in the width of the size they pass on.
MemoryBlock* NewMemoryBlockOrThrow(std::int32_t size) {
  MemoryBlock* block = nullptr;
  Check(NewMemoryBlock(size, &block), 230);
  return block;
}

MemoryBlock* NewMemoryBlockOrThrow(std::int64_t size) {
  MemoryBlock* block = nullptr;
  Check(NewMemoryBlock(size, &block), 230);
  return block;
}

void CloseReadDescriptor(HostReadToken* token) {
  Check(KitCloseReadDescriptor(Descriptors(), HandleProcs(), token), 290);
}

void CloseWriteDescriptor(HostWriteToken* token) {
  Check(KitCloseWriteDescriptor(Descriptors(), HandleProcs(), token), 303);
}

HostFourCC GetDescriptorEnum(HostReadToken token) {
  HostFourCC value = 0;
  Check(Descriptors()->readProcs->getEnumerated(token, &value), 334);
  return value;
}

void PutDescriptorEnum(HostWriteToken token, HostFourCC key, HostFourCC type, HostFourCC value) {
  Check(Descriptors()->writeProcs->putEnumerated(token, key, type, value), 344);
}

// The unit pointer may be null. The value is still returned and the unit recorded for
// LastUnitRead.
double GetDescriptorUnitFloat(HostReadToken token, HostFourCC* unit) {
  double value = 0;
  HostFourCC read = 0;
  Check(Descriptors()->readProcs->getUnitFloat(token, &read, &value), 408);
  g_lastUnit = read;
  if (unit != nullptr) *unit = read;
  return value;
}

void PutDescriptorUnitFloat(HostWriteToken token, HostFourCC key, HostFourCC unit, double value) {
  Check(Descriptors()->writeProcs->putUnitFloat(token, key, unit, &value), 434);
}

HostHandle GetDescriptorAlias(HostReadToken token) {
  HostHandle alias = nullptr;
  Check(Descriptors()->readProcs->getAlias(token, &alias), 474);
  return alias;
}

void DisplayPixels(const HostPixelMap* source, const HostRect16* sourceRect, std::int32_t destinationRow,
                   std::int32_t destinationColumn, HDC dc) {
  if (Record() == nullptr || Record()->displayPixels == nullptr) Fail(kMissingHostProcs, kUnit, 579);
  Check(Record()->displayPixels(source, sourceRect, destinationRow, destinationColumn, dc), 579);
}

// Answers false whenever the record or its abort proc is missing, so a decode cannot be cancelled
// without a host abort proc.
bool TestAbort() { return Record() != nullptr && Record()->abortProc != nullptr && Record()->abortProc() != 0; }

void UpdateProgress(std::int32_t done, std::int32_t total) {
  if (Record() != nullptr && Record()->progressProc != nullptr) Record()->progressProc(done, total);
}

// The percentage is passed on as a fraction of 100: 40 reports 40 of 100. DecodeProgressProc turns
// a true answer into its non-zero cancel value.
bool UpdateProgressAndTestAbort(std::int32_t percent) {
  UpdateProgress(percent, 100);
  return TestAbort();
}

void SeekDataFork(std::intptr_t dataFork) { SetFilePosition(FileOf(dataFork), 0, 0); }

void ReadDataFork(std::intptr_t dataFork, std::int32_t* count, void* buffer) {
  ReadFileBytes(FileOf(dataFork), count, buffer);
}

void WriteDataFork(std::intptr_t dataFork, std::int32_t count, const void* buffer) {
  WriteFileBytes(FileOf(dataFork), count, buffer);
}

std::int64_t GetDataForkSize(std::intptr_t dataFork) { return GetFileEof(FileOf(dataFork)); }

// These handle helpers do nothing, or answer 0 or null, when the handle or the matching proc is
// missing, instead of failing.
void DisposeHostHandle(HostHandle h) {
  if (h != nullptr && HandleProcs() != nullptr && HandleProcs()->dispose != nullptr) HandleProcs()->dispose(h);
}

std::int32_t GetHostHandleSize(HostHandle h) {
  return h != nullptr && HandleProcs() != nullptr && HandleProcs()->getSize != nullptr ? HandleProcs()->getSize(h) : 0;
}

void* LockHostHandle(HostHandle h, bool moveHigh) {
  return h != nullptr && HandleProcs() != nullptr && HandleProcs()->lock != nullptr
             ? HandleProcs()->lock(h, HostBool(moveHigh))
             : nullptr;
}

void UnlockHostHandle(HostHandle h) {
  if (h != nullptr && HandleProcs() != nullptr && HandleProcs()->unlock != nullptr) HandleProcs()->unlock(h);
}

void FreeMemoryBlock(MemoryBlock* block) { DisposeMemoryBlock(block); }

// A null block gives a null pointer rather than failing.
void* LockMemoryBlock(MemoryBlock* block, bool moveHigh) { return block != nullptr ? block->Lock(moveHigh) : nullptr; }

void UnlockMemoryBlock(MemoryBlock* block) {
  if (block != nullptr) block->Unlock();
}

bool DescriptorParamsAvailable() { return KitDescriptorParamsAvailable(Descriptors()); }

HostReadToken OpenReadDescriptor() {
  // A list holding a single zero entry, passed to the kit as the key array.
  static const HostFourCC kNoKeys[] = {0};
  return KitOpenReadDescriptor(Descriptors(), kNoKeys);
}

HostWriteToken OpenWriteDescriptor() { return KitOpenWriteDescriptor(Descriptors()); }

bool ShouldShowDialog() { return KitShouldShowDialog(Descriptors()); }

bool GetDescriptorKey(HostReadToken token, HostFourCC* key, HostFourCC* type) {
  std::int32_t flags = 0;
  // The flags the host writes are discarded; the answer is true when getKey returns non-zero.
  return Descriptors()->readProcs->getKey(token, key, type, &flags) != 0;
}

HostFourCC LastUnitRead() { return g_lastUnit; }

// The block is allocated and locked at construction; the destructor frees it without unlocking it
// first.
LockedBlock::LockedBlock(std::int64_t size) : block_(NewMemoryBlockOrThrow(size)), data_(block_->Lock(true)) {}

LockedBlock::~LockedBlock() { FreeMemoryBlock(block_); }

void SetResolutionResource(HostHandle resources, double horizontal, double vertical) {
  // A null handle leaves the resources untouched. A lock that fails, or a size of 0, skips the
  // edit but still unlocks.
  if (resources == nullptr) return;
  const std::int32_t size = GetHostHandleSize(resources);
  auto* bytes = static_cast<std::uint8_t*>(LockHostHandle(resources, false));
  if (bytes != nullptr && size > 0) SetResolutionInResources(bytes, std::size_t(size), horizontal, vertical);
  UnlockHostHandle(resources);
}

// The result has the source's bounds but is packed at 3 bytes a pixel in a single plane; a width
// of 10 gives rowBytes 30. Empty bounds return the described map with no pixels and a null block.
// Otherwise the caller owns the block.
void ConvertToRgbPreview(const HostPixelMap& source, HostPixelMap* result, MemoryBlock** block) {
  const std::int32_t width = source.bounds.right - source.bounds.left;
  const std::int32_t height = source.bounds.bottom - source.bounds.top;
  *block = nullptr;
  *result = HostPixelMap{};
  result->version = source.version;
  result->bounds = source.bounds;
  result->imageMode = kHostModeRgb;
  result->colBytes = 3;
  result->planeBytes = 1;
  result->rowBytes = 3 * (width > 0 ? width : 0);
  if (width <= 0 || height <= 0) return;
  MemoryBlock* pixels = NewMemoryBlockOrThrow(std::int64_t(width) * height * 3);
  auto* out = static_cast<std::uint8_t*>(LockMemoryBlock(pixels, true));
  result->baseAddr = out;
  // Without the host's color services, a gray sample is copied into all three components and other
  // spaces are stored unconverted.
  const HostColorServicesProc convert = Record() != nullptr ? Record()->colorServices : nullptr;

  for (std::int32_t y = 0; y < height; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(source.baseAddr) + std::ptrdiff_t(y) * source.rowBytes;
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* pixel = row + std::ptrdiff_t(x) * source.colBytes;
      // The channel stride for RGB and CMYK; the Lab case reads consecutive bytes whatever
      // planeBytes says.
      const std::ptrdiff_t plane = source.planeBytes;
      HostColorServicesInfo info{};
      info.infoSize = sizeof info;
      info.selector = kHostConvertColor;
      info.resultSpace = kHostSpaceRgb;
      // Samples travel as their unsigned byte values.
      switch (source.imageMode) {
        case kHostModeRgb:
          info.sourceSpace = kHostSpaceRgb;
          for (int c = 0; c < 3; ++c) info.colorComponents[c] = pixel[c * plane];
          break;
        case kHostModeCmyk:
          info.sourceSpace = kHostSpaceCmyk;
          for (int c = 0; c < 4; ++c) info.colorComponents[c] = pixel[c * plane];
          break;
        case kHostModeLab:
          info.sourceSpace = kHostSpaceLab;
          for (int c = 0; c < 3; ++c) info.colorComponents[c] = pixel[c];
          break;
        default:  // grayscale, and the first channel of a multichannel image
          info.sourceSpace = kHostSpaceGray;
          info.colorComponents[0] = pixel[0];
          break;
      }
      if (convert != nullptr) {
        convert(&info);
      } else if (info.sourceSpace == kHostSpaceGray) {
        info.colorComponents[1] = info.colorComponents[2] = info.colorComponents[0];
      }
      // The packed offset of a pixel: for y 2, x 3 and width 10 it is (2 × 10 + 3) × 3 = 69.
      std::uint8_t* target = out + (std::size_t(y) * width + x) * 3;
      // Only the low byte of each converted component is kept.
      for (int c = 0; c < 3; ++c) target[c] = std::uint8_t(info.colorComponents[c] & 0xFF);
    }
  }
  *block = pixels;
}

}  // namespace ov::format
