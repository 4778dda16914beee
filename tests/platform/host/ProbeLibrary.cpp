// A module a plug-in brings in, for the tests of the stand-in host: the probe plug-in imports
// it, and loads copies of it, which may load further copies, as the export plug-in loads its
// compressor and the compressor its decoder. It writes a file in place as such a module
// might, so that the test sees whether the host stands between its calls and the system too.
#include <windows.h>

#include <cstdint>

#define PROBE_LIBRARY_EXPORT extern "C" __declspec(dllexport)

// Writes name in place: 1 when it was written, 0 with the system's error when it was not.
PROBE_LIBRARY_EXPORT std::int32_t __cdecl ProbeLibraryWrite(const wchar_t* name, std::uint32_t* error) {
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  *error = GetLastError();
  if (file == INVALID_HANDLE_VALUE) return 0;
  static const char kBytes[] = "written in place";
  DWORD written = 0;
  WriteFile(file, kBytes, sizeof kBytes - 1, &written, nullptr);
  CloseHandle(file);
  return 1;
}

// Loads library as a compressor loads its decoder (from its own folder) and has it write name:
// its answer, or -2 with the loader's error when it cannot be loaded.
PROBE_LIBRARY_EXPORT std::int32_t __cdecl ProbeLibraryLoad(const wchar_t* library, const wchar_t* name,
                                                           std::uint32_t* error) {
  HMODULE module = LoadLibraryExW(library, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    *error = GetLastError();
    return -2;
  }
  using Write = std::int32_t(__cdecl*)(const wchar_t*, std::uint32_t*);
  const auto write = reinterpret_cast<Write>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeLibraryWrite")));
  const std::int32_t wrote = write != nullptr ? write(name, error) : -3;
  FreeLibrary(module);
  return wrote;
}
