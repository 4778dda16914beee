/*
 * Writes a byte buffer to a path by creating a new temporary file in the path's folder, writing,
 * flushing and closing it, and only then moving it over the target. CreateTemporary picks an
 * unused name, and WriteFileInPlace runs the stages in order, deletes the temporary file on any
 * failure and returns the stage that failed.
 */
#include "plugin/export/output/FifFileWriter.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace ov::fractal {

namespace {

constexpr std::size_t kTemporaryCapacity = 1200;

// A new file beside path, "~fif<process>-<n>.tmp" (created here, so no other file is reused).
HANDLE CreateTemporary(const char* path, char (&temporary)[kTemporaryCapacity]) {
  const char* slash = nullptr;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') slash = p;
  // Length of the path through its last separator, or 0 when it has none, so the temporary name
  // lands in the target's folder: "C:\out\a.fif" gives 7.
  const int folder = slash != nullptr ? int(slash - path + 1) : 0;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int n = std::snprintf(temporary, sizeof temporary, "%.*s~fif%lx-%u.tmp", folder, path,
                                static_cast<unsigned long>(GetCurrentProcessId()), ++counter);
    if (n < 0 || std::size_t(n) >= sizeof temporary) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    // Only a taken name (ERROR_FILE_EXISTS) retries with the next counter value, up to 16 times;
    // success or any other error returns at once.
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

FileWrite WriteFileInPlace(const char* path, const std::uint8_t* bytes, std::uint32_t length) {
  char temporary[kTemporaryCapacity];
  HANDLE file = CreateTemporary(path, temporary);
  if (file == INVALID_HANDLE_VALUE) return FileWrite::kCreateFailed;
  DWORD written = 0;
  // A zero length skips WriteFile, so the target becomes an empty file.
  const bool wrote = length == 0 || (WriteFile(file, bytes, length, &written, nullptr) && written == length);
  const bool flushed = wrote && FlushFileBuffers(file);
  const bool closed = CloseHandle(file) != 0;
  if (!wrote || !flushed || !closed) {
    DeleteFileA(temporary);
    return FileWrite::kWriteFailed;
  }
  if (!MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temporary);
    return FileWrite::kReplaceFailed;
  }
  return FileWrite::kInPlace;
}

}  // namespace ov::fractal
