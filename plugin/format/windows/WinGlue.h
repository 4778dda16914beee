// Windows versions of the services the plug-in's roads were written against: files by
// handle, the plug-in's own movable handles, and the system colour table of ov2lib1.
// Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/hostapi/HostApi.h"
#include "plugin/format/windows/SystemColorTable.h"

namespace ov::format {

// Opens the file a HostFileSpec names for reading, sharing reads and writes, only
// when it exists. False with the system's error when it cannot be opened.
bool OpenFileFromSpec(const HostFileSpec* spec, HANDLE* file, DWORD* lastError);
void CloseFileHandle(HANDLE file);

// The file's length. A failed query shows its message box, then fails as -30501 without a
// second message.
std::int64_t GetFileEof(HANDLE file);
// Mode 0 moves to offset from the file's start; other modes do nothing.
void SetFilePosition(HANDLE file, std::int16_t mode, std::int64_t offset);
// Reads up to *count bytes at the current position and sets *count to the bytes read. A
// failed read shows its message box, then fails as -30501.
void ReadFileBytes(HANDLE file, std::int32_t* count, void* buffer);
// Reads exactly count bytes; a failed or short read is a failed read.
void ReadFileExactly(HANDLE file, std::int32_t count, void* buffer);
// Writes count bytes. A failed or short write shows its message box, then fails as -30502
// without a second message: the host must not take a partial file for a saved one.
void WriteFileBytes(HANDLE file, std::int32_t count, const void* buffer);

// The plug-in's own movable handles; a failure is reported and thrown.
HostHandle NewHandleOrThrow(std::int32_t size);
void SetHandleSizeOrThrow(HostHandle handle, std::int32_t size);

// One of the plug-in's own movable handles, disposed of when the scope ends.
class OwnHandle {
 public:
  explicit OwnHandle(std::int32_t size) : handle_(NewHandleOrThrow(size)) {}
  ~OwnHandle();
  OwnHandle(const OwnHandle&) = delete;
  OwnHandle& operator=(const OwnHandle&) = delete;
  HostHandle get() const { return handle_; }

 private:
  HostHandle handle_;
};

// The system colour table of ov2lib1 (null when the resource is missing or too short); the
// table is freed with DisposeColorTable.
SystemColorTable* LoadSystemColorTable(std::int32_t seed);
void DisposeColorTable(SystemColorTable* table);

// Stores the low 16 bits of value.
inline void StoreShort(std::int16_t* field, std::int32_t value) { *field = std::int16_t(value & 0xFFFF); }

}  // namespace ov::format
