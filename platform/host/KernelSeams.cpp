#include "platform/host/KernelSeams.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/host/FileCallSeams.h"
#include "platform/host/ImportPatch.h"
#include "platform/host/SeamList.h"

namespace ov::host {

namespace {

OwnMemoryMeter g_meter;
std::map<HGLOBAL, SIZE_T>* g_blocks = nullptr;  // never destroyed: blocks may outlive statics
bool g_clockSet = false;
std::int64_t g_clock = 0;

std::map<HGLOBAL, SIZE_T>& Blocks() {
  if (g_blocks == nullptr) g_blocks = new std::map<HGLOBAL, SIZE_T>;
  return *g_blocks;
}

bool Refuse(SIZE_T growth) {
  ++g_meter.attempts;
  const bool numbered = g_meter.failAt != 0 && g_meter.attempts == g_meter.failAt;
  const bool capped = g_meter.cap >= 0 && g_meter.liveBytes + std::int64_t(growth) > g_meter.cap;
  if (numbered || capped) {
    ++g_meter.refusals;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return true;
  }
  return false;
}

HGLOBAL WINAPI SeamGlobalAlloc(UINT flags, SIZE_T bytes) {
  static const auto real = Kernel<decltype(&GlobalAlloc)>("GlobalAlloc");
  if (Refuse(bytes)) return nullptr;
  HGLOBAL h = real(flags, bytes);
  if (h != nullptr) {
    Blocks()[h] = bytes;
    ++g_meter.liveBlocks;
    g_meter.liveBytes += std::int64_t(bytes);
    ++g_meter.allocations;
  }
  return h;
}

HGLOBAL WINAPI SeamGlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  static const auto real = Kernel<decltype(&GlobalReAlloc)>("GlobalReAlloc");
  auto found = Blocks().find(h);
  const SIZE_T before = found != Blocks().end() ? found->second : 0;
  if (bytes > before && Refuse(bytes - before)) return nullptr;
  HGLOBAL moved = real(h, bytes, flags);
  if (moved != nullptr && found != Blocks().end()) {
    Blocks().erase(found);
    Blocks()[moved] = bytes;
    g_meter.liveBytes += std::int64_t(bytes) - std::int64_t(before);
  }
  return moved;
}

HGLOBAL WINAPI SeamGlobalFree(HGLOBAL h) {
  static const auto real = Kernel<decltype(&GlobalFree)>("GlobalFree");
  auto found = Blocks().find(h);
  if (found != Blocks().end()) {
    --g_meter.liveBlocks;
    g_meter.liveBytes -= std::int64_t(found->second);
    Blocks().erase(found);
  }
  return real(h);
}

void SystemTime(LPFILETIME time) {
  static const auto real = Kernel<decltype(&GetSystemTimeAsFileTime)>("GetSystemTimeAsFileTime");
  real(time);
}

void WINAPI SeamGetSystemTimeAsFileTime(LPFILETIME time) {
  if (!g_clockSet) {
    SystemTime(time);
    return;
  }
  time->dwLowDateTime = DWORD(std::uint64_t(g_clock) & 0xFFFFFFFFu);
  time->dwHighDateTime = DWORD(std::uint64_t(g_clock) >> 32);
}

// --- The modules the seams are installed in -----------------------------------------------

HMODULE WINAPI SeamLoadLibraryA(LPCSTR name);
HMODULE WINAPI SeamLoadLibraryW(LPCWSTR name);
HMODULE WINAPI SeamLoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags);
HMODULE WINAPI SeamLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
FARPROC WINAPI SeamGetProcAddress(HMODULE module, LPCSTR name);

const std::vector<Seam>& Seams() {
  static const std::vector<Seam> seams = [] {
    std::vector<Seam> all = {
        {kKernel32, "GlobalAlloc", Address(&SeamGlobalAlloc), true},
        {kKernel32, "GlobalReAlloc", Address(&SeamGlobalReAlloc), true},
        {kKernel32, "GlobalFree", Address(&SeamGlobalFree), true},
        {kKernel32, "GetSystemTimeAsFileTime", Address(&SeamGetSystemTimeAsFileTime), true},
        {kKernel32, "LoadLibraryA", Address(&SeamLoadLibraryA), false},
        {kKernel32, "LoadLibraryW", Address(&SeamLoadLibraryW), false},
        {kKernel32, "LoadLibraryExA", Address(&SeamLoadLibraryExA), false},
        {kKernel32, "LoadLibraryExW", Address(&SeamLoadLibraryExW), false},
        {kKernel32, "GetProcAddress", Address(&SeamGetProcAddress), false},
    };
    const std::vector<Seam>& files = FileCallSeams();
    all.insert(all.end(), files.begin(), files.end());
    return all;
  }();
  return seams;
}

// The seam for each system function, by the address the system gives the function: an
// import is found so whether it is made by name or by number, from kernel32 or from the
// library that implements the function.
const std::unordered_map<const void*, const Seam*>& SeamsBySystemAddress() {
  static const auto* byAddress = [] {
    auto* found = new std::unordered_map<const void*, const Seam*>;
    const HMODULE base = GetModuleHandleA("kernelbase.dll");
    for (const Seam& seam : Seams()) {
      if (const void* at = SystemFunction<void*>(seam.library, seam.name)) found->emplace(at, &seam);
      if (base != nullptr && std::strcmp(seam.library, kKernel32) == 0)
        if (const void* at = reinterpret_cast<void*>(GetProcAddress(base, seam.name))) found->emplace(at, &seam);
    }
    return found;
  }();
  return *byAddress;
}

const std::unordered_set<const void*>& SeamAddresses() {
  static const auto* seams = [] {
    auto* all = new std::unordered_set<const void*>;
    for (const Seam& seam : Seams()) all->insert(seam.seam);
    return all;
  }();
  return *seams;
}

std::mutex& PatchLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Points the module's imports of the system's functions at their seams (only those for the
// host's program, there); an import already at its seam stays. How many lead to seams now.
int PatchImports(HMODULE module, bool hostProgram) {
  int seamed = 0;
  ForEachImport(module, [&](const char*, IMAGE_THUNK_DATA* slot, const IMAGE_THUNK_DATA*) {
    for (; slot->u1.Function != 0; ++slot) {
      const void* target = reinterpret_cast<const void*>(slot->u1.Function);
      if (SeamAddresses().count(target) != 0) {
        ++seamed;
        continue;
      }
      const auto found = SeamsBySystemAddress().find(target);
      if (found == SeamsBySystemAddress().end() || (hostProgram && !found->second->inHostProgram)) continue;
      if (PointImportAt(slot, found->second->seam)) ++seamed;
    }
    return false;
  });
  return seamed;
}

bool InFolder(const std::wstring& file, const std::wstring& folder) {
  if (folder.empty() || file.size() <= folder.size()) return false;
  const bool slashed = folder.back() == L'\\';
  if (!slashed && file[folder.size()] != L'\\') return false;
  return CompareStringOrdinal(file.c_str(), int(folder.size()), folder.c_str(), int(folder.size()), TRUE) == CSTR_EQUAL;
}

std::wstring SystemFolder(UINT(WINAPI* where)(LPWSTR, UINT)) {
  wchar_t folder[MAX_PATH];
  const UINT length = where(folder, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// The host's program and the system's libraries keep their own calls: the seams stand between
// the plug-in's code and the system only.
bool HostsOwn(HMODULE module) {
  if (module == GetModuleHandleW(nullptr)) return true;
  static const std::wstring windows = SystemFolder(&GetWindowsDirectoryW);
  static const std::wstring system = SystemFolder(&GetSystemDirectoryW);
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, file.data(), DWORD(file.size()));
    if (length == 0) return true;  // not a module: nothing to patch
    if (length < file.size()) {
      file.resize(length);
      break;
    }
    file.resize(file.size() * 2);
  }
  return InFolder(file, windows) || InFolder(file, system);
}

HMODULE ModuleAt(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &module);
  return module;
}

// The seams in module and in every module it imports from, each module once; the loader
// seams bring them into every module loaded later. Whether module's own imports lead to a
// seam. The caller holds PatchLock.
bool InstallIn(HMODULE module, std::set<HMODULE>* seen) {
  if (module == nullptr || !seen->insert(module).second || HostsOwn(module)) return false;
  const bool any = PatchImports(module, false) > 0;
  std::vector<HMODULE> imported;
  ForEachImport(module, [&](const char* library, IMAGE_THUNK_DATA* slot, const IMAGE_THUNK_DATA*) {
    // The library by its name, and the one its first import was bound to (the name alone may
    // be another's of the same name elsewhere).
    imported.push_back(GetModuleHandleA(library));
    for (; slot->u1.Function != 0; ++slot) {
      const void* target = reinterpret_cast<const void*>(slot->u1.Function);
      if (SeamAddresses().count(target) != 0) continue;
      imported.push_back(ModuleAt(target));
      break;
    }
    return false;
  });
  for (HMODULE library : imported) InstallIn(library, seen);
  return any;
}

// A module the plug-in loaded to run its code gets the seams; one mapped as data runs nothing.
HMODULE Brought(HMODULE module, DWORD flags) {
  constexpr DWORD kAsData =
      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
  if (module == nullptr || (flags & kAsData) != 0 || (reinterpret_cast<ULONG_PTR>(module) & 3) != 0) return module;
  const DWORD why = GetLastError();
  {
    std::lock_guard<std::mutex> hold(PatchLock());
    std::set<HMODULE> seen;
    InstallIn(module, &seen);
  }
  SetLastError(why);
  return module;
}

HMODULE WINAPI SeamLoadLibraryA(LPCSTR name) {
  static const auto real = Kernel<decltype(&LoadLibraryA)>("LoadLibraryA");
  return Brought(real(name), 0);
}
HMODULE WINAPI SeamLoadLibraryW(LPCWSTR name) {
  static const auto real = Kernel<decltype(&LoadLibraryW)>("LoadLibraryW");
  return Brought(real(name), 0);
}
HMODULE WINAPI SeamLoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
  static const auto real = Kernel<decltype(&LoadLibraryExA)>("LoadLibraryExA");
  return Brought(real(name, file, flags), flags);
}
HMODULE WINAPI SeamLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  static const auto real = Kernel<decltype(&LoadLibraryExW)>("LoadLibraryExW");
  return Brought(real(name, file, flags), flags);
}

// A system function looked up by name or number comes as its seam, as an import would.
FARPROC WINAPI SeamGetProcAddress(HMODULE module, LPCSTR name) {
  static const auto real = Kernel<decltype(&GetProcAddress)>("GetProcAddress");
  const FARPROC found = real(module, name);
  const auto seam = SeamsBySystemAddress().find(reinterpret_cast<const void*>(found));
  return seam != SeamsBySystemAddress().end() ? reinterpret_cast<FARPROC>(seam->second->seam) : found;
}

}  // namespace

bool KernelSeams::Install(HMODULE module) {
  SeamsBySystemAddress();  // the system's functions are found before any import is replaced
  std::lock_guard<std::mutex> hold(PatchLock());
  if (module == GetModuleHandleW(nullptr)) return PatchImports(module, true) > 0;
  std::set<HMODULE> seen;
  return InstallIn(module, &seen);
}

void KernelSeams::SetPluginFileName(PluginFileName name) { SetFileCallNames(std::move(name)); }

OwnMemoryMeter& KernelSeams::Meter() { return g_meter; }

FileFaults& KernelSeams::Files() { return FileCallFaults(); }

void KernelSeams::AbandonPluginFiles() { AbandonFilesMade(); }

void KernelSeams::ResetLimits() {
  g_meter.cap = -1;
  g_meter.failAt = 0;
  g_meter.attempts = 0;
  g_meter.refusals = 0;
  g_meter.allocations = 0;
  ResetFileCalls();
}

void KernelSeams::SetClock(std::int64_t time) {
  g_clockSet = true;
  g_clock = time;
}

void KernelSeams::AdvanceClock(std::int64_t delta) {
  if (!g_clockSet) SetClock(RealTime());
  g_clock += delta;
}

void KernelSeams::ClearClock() { g_clockSet = false; }

std::int64_t KernelSeams::RealTime() {
  FILETIME now;
  SystemTime(&now);
  return std::int64_t((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace ov::host
