/*
 * Wraps Windows file, handle and resource calls for the plug-in. A failed file read or write shows
 * a message box and then calls FailSilently, so callers see a result only on success. Handle
 * allocation failures go through Fail instead. OwnHandle disposes its handle when destroyed. The
 * system colour table is loaded from a library resource and freed with DisposeColorTable.
 */
#include "plugin/format/windows/WinGlue.h"

#include <new>
#include <string>

#include "platform/hostapi/HandleEmulation.h"
#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "WinGlue";

// Never returns, so code after a call to it runs only on success.
[[noreturn]] void ReadFailed(std::int32_t line) {
  MessageBoxA(nullptr, "Problem with file read.", "Read Error", MB_OK);
  FailSilently(kCannotRead, kUnit, line);
}

}  // namespace

bool OpenFileFromSpec(const HostFileSpec* spec, HANDLE* file, DWORD* lastError) {
  *file = INVALID_HANDLE_VALUE;
  *lastError = 0;
  if (spec == nullptr) {
    *lastError = ERROR_INVALID_PARAMETER;
    return false;
  }
  // The name is length-prefixed: byte 0 holds the length, so a length of 5 takes the next five
  // bytes as the path.
  const std::string path(reinterpret_cast<const char*>(spec->name + 1), spec->name[0]);
  // Read access only: the file is named by outside input (a replayed script or a chooser).
  *file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*file == INVALID_HANDLE_VALUE) {
    *lastError = GetLastError();
    return false;
  }
  return true;
}

void CloseFileHandle(HANDLE file) {
  if (file != nullptr && file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

std::int64_t GetFileEof(HANDLE file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    MessageBoxA(nullptr, "Error occurred getting EOF", "Error occurred \t\t\tgetting EOF", MB_OK);
    FailSilently(kCannotRead, kUnit, 61);
  }
  return size.QuadPart;
}

void SetFilePosition(HANDLE file, std::int16_t mode, std::int64_t offset) {
  if (mode != 0) return;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

void ReadFileBytes(HANDLE file, std::int32_t* count, void* buffer) {
  DWORD read = 0;
  // A count of zero or less skips ReadFile and sets count to 0. Otherwise count becomes the bytes
  // actually read, which can be fewer near the end of the file.
  const BOOL ok = *count > 0 ? ReadFile(file, buffer, DWORD(*count), &read, nullptr) : TRUE;
  *count = std::int32_t(read);
  if (!ok) ReadFailed(78);
}

void ReadFileExactly(HANDLE file, std::int32_t count, void* buffer) {
  std::int32_t read = count;
  ReadFileBytes(file, &read, buffer);
  // A short read counts as a failure here, unlike in ReadFileBytes.
  if (read != count) ReadFailed(86);
}

void WriteFileBytes(HANDLE file, std::int32_t count, const void* buffer) {
  DWORD written = 0;
  const BOOL ok = count > 0 ? WriteFile(file, buffer, DWORD(count), &written, nullptr) : TRUE;
  // A negative count is expected to write nothing, so it passes as zero written.
  if (!ok || written != DWORD(count < 0 ? 0 : count)) {
    MessageBoxA(nullptr, "Problem with file write.", "Save Error", MB_OK);
    FailSilently(kCannotWrite, kUnit, 95);
  }
}

HostHandle NewHandleOrThrow(std::int32_t size) {
  HostHandle h = KitNewHandle(size);
  if (h == nullptr) Fail(kOutOfMemory, kUnit, 107);
  return h;
}

void SetHandleSizeOrThrow(HostHandle handle, std::int32_t size) {
  const HostErr err = KitSetHandleSize(handle, size);
  if (err != kHostNoError) Fail(err, kUnit, 117);
}

OwnHandle::~OwnHandle() { KitDisposeHandle(handle_); }

SystemColorTable* LoadSystemColorTable(std::int32_t seed) {
  DWORD size = 0;
  const void* resource = LoadLibraryResource("WINDOWS_SYSTEM", RT_RCDATA, &size);
  if (resource == nullptr) return nullptr;
  auto* table = new (std::nothrow) SystemColorTable;
  // A failed allocation returns null, as a missing resource does. A resource shorter than 256
  // records frees the table and also gives null.
  if (table != nullptr && !ReadSystemColorTable(static_cast<const std::uint8_t*>(resource), size, seed, table)) {
    delete table;
    return nullptr;
  }
  return table;
}

void DisposeColorTable(SystemColorTable* table) { delete table; }

}  // namespace ov::format
