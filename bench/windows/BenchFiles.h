// Files of the Windows benchmarks: a whole file read into memory, as the plug-ins read them.
// Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ov::bench {

inline bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>* bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  GetFileSizeEx(f, &size);
  bytes->resize(std::size_t(size.QuadPart));
  DWORD read = 0;
  const BOOL ok = ReadFile(f, bytes->data(), DWORD(bytes->size()), &read, nullptr);
  CloseHandle(f);
  return ok && read == bytes->size();
}

}  // namespace ov::bench
