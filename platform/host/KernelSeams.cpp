#include "platform/host/KernelSeams.h"

#include <map>
#include <set>

#include "platform/host/CommandLine.h"
#include "platform/host/ImportPatch.h"
#include "platform/imagefile/OutputFile.h"

namespace ov::host {

namespace {

OwnMemoryMeter g_meter;
FileFaults g_files;
std::set<HANDLE>* g_writtenFiles = nullptr;  // opened for writing; never destroyed, like g_blocks
std::map<HGLOBAL, SIZE_T>* g_blocks = nullptr;  // never destroyed: blocks may outlive statics
bool g_clockSet = false;
std::int64_t g_clock = 0;

// The system's functions, reached by address: a module that replaces its own imports (a test
// program standing in for a plug-in) must not call itself.
struct Kernel {
  decltype(&GlobalAlloc) alloc;
  decltype(&GlobalReAlloc) realloc;
  decltype(&GlobalFree) free;
  decltype(&GetSystemTimeAsFileTime) time;
  decltype(&CreateFileA) createFile;
  decltype(&WriteFile) writeFile;
  decltype(&FlushFileBuffers) flush;
  decltype(&CloseHandle) close;
  decltype(&MoveFileExA) move;
};

template <typename Fn>
Fn KernelFunction(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

const Kernel& System() {
  static const Kernel kernel{KernelFunction<decltype(&GlobalAlloc)>("GlobalAlloc"),
                             KernelFunction<decltype(&GlobalReAlloc)>("GlobalReAlloc"),
                             KernelFunction<decltype(&GlobalFree)>("GlobalFree"),
                             KernelFunction<decltype(&GetSystemTimeAsFileTime)>("GetSystemTimeAsFileTime"),
                             KernelFunction<decltype(&CreateFileA)>("CreateFileA"),
                             KernelFunction<decltype(&WriteFile)>("WriteFile"),
                             KernelFunction<decltype(&FlushFileBuffers)>("FlushFileBuffers"),
                             KernelFunction<decltype(&CloseHandle)>("CloseHandle"),
                             KernelFunction<decltype(&MoveFileExA)>("MoveFileExA")};
  return kernel;
}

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
  if (Refuse(bytes)) return nullptr;
  HGLOBAL h = System().alloc(flags, bytes);
  if (h != nullptr) {
    Blocks()[h] = bytes;
    ++g_meter.liveBlocks;
    g_meter.liveBytes += std::int64_t(bytes);
    ++g_meter.allocations;
  }
  return h;
}

HGLOBAL WINAPI SeamGlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  auto found = Blocks().find(h);
  const SIZE_T before = found != Blocks().end() ? found->second : 0;
  if (bytes > before && Refuse(bytes - before)) return nullptr;
  HGLOBAL moved = System().realloc(h, bytes, flags);
  if (moved != nullptr && found != Blocks().end()) {
    Blocks().erase(found);
    Blocks()[moved] = bytes;
    g_meter.liveBytes += std::int64_t(bytes) - std::int64_t(before);
  }
  return moved;
}

HGLOBAL WINAPI SeamGlobalFree(HGLOBAL h) {
  auto found = Blocks().find(h);
  if (found != Blocks().end()) {
    --g_meter.liveBlocks;
    g_meter.liveBytes -= std::int64_t(found->second);
    Blocks().erase(found);
  }
  return System().free(h);
}

void WINAPI SeamGetSystemTimeAsFileTime(LPFILETIME time) {
  if (!g_clockSet) {
    System().time(time);
    return;
  }
  time->dwLowDateTime = DWORD(std::uint64_t(g_clock) & 0xFFFFFFFFu);
  time->dwHighDateTime = DWORD(std::uint64_t(g_clock) >> 32);
}

std::set<HANDLE>& WrittenFiles() {
  if (g_writtenFiles == nullptr) g_writtenFiles = new std::set<HANDLE>;
  return *g_writtenFiles;
}

HANDLE WINAPI SeamCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
  const bool writing = (access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;
  if (writing && g_files.failCreate) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = System().createFile(name, access, share, security, disposition, flags, templateFile);
  if (writing && file != INVALID_HANDLE_VALUE) WrittenFiles().insert(file);
  return file;
}

BOOL WINAPI SeamWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  if (WrittenFiles().count(file) != 0) {
    ++g_files.writes;
    if (g_files.shortWrite && count > 0) --count;
  } else {
    g_files.forkWrites.push_back(count);
  }
  return System().writeFile(file, bytes, count, written, overlapped);
}

BOOL WINAPI SeamFlushFileBuffers(HANDLE file) {
  if (g_files.failFlush && WrittenFiles().count(file) != 0) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return System().flush(file);
}

BOOL WINAPI SeamCloseHandle(HANDLE handle) {
  const bool written = WrittenFiles().erase(handle) != 0;
  const BOOL closed = System().close(handle);
  if (written && g_files.failClose) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return closed;
}

PluginFileName& NameOfPluginFile() {
  static PluginFileName name;
  return name;
}

// A file the plug-in wrote under a temporary name takes its own through the gate every output
// passes: its name checked as it is written, a link there kept and its file written.
BOOL WINAPI SeamMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  ++g_files.moves;
  if (g_files.failReplace) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (from == nullptr || to == nullptr || (flags & MOVEFILE_REPLACE_EXISTING) == 0) return System().move(from, to, flags);
  const std::string windowsName = Utf8Text(CodePageWide(to));
  const PluginFileNames name = NameOfPluginFile() ? NameOfPluginFile()(windowsName) : PluginFileNames{windowsName, windowsName};
  // Noted as the host's own are: a run killed while the name is looked at leaves it to be
  // removed.
  const std::string temporary = Utf8Text(CodePageWide(from));
  ov::NoteTemporary(temporary, name.placed);
  std::string refusal;
  if (!ov::PutInPlace(temporary, name.placed, &refusal)) {
    ov::TellAs(name.placed, name.shown, &refusal);
    g_files.placeRefusal = refusal;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  g_files.placed = name.shown;
  return TRUE;
}

}  // namespace

bool KernelSeams::Install(HMODULE module) {
  System();  // the originals are taken before any import is replaced
  bool any = false;
  any |= ReplaceImport(module, "kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&SeamGlobalAlloc), nullptr);
  any |= ReplaceImport(module, "kernel32.dll", "GlobalReAlloc", reinterpret_cast<void*>(&SeamGlobalReAlloc), nullptr);
  any |= ReplaceImport(module, "kernel32.dll", "GlobalFree", reinterpret_cast<void*>(&SeamGlobalFree), nullptr);
  any |= ReplaceImport(module, "kernel32.dll", "GetSystemTimeAsFileTime",
                       reinterpret_cast<void*>(&SeamGetSystemTimeAsFileTime), nullptr);
  any |= ReplaceImport(module, "kernel32.dll", "CreateFileA", reinterpret_cast<void*>(&SeamCreateFileA), nullptr);
  any |= ReplaceImport(module, "kernel32.dll", "WriteFile", reinterpret_cast<void*>(&SeamWriteFile), nullptr);
  any |= ReplaceImport(module, "kernel32.dll", "FlushFileBuffers", reinterpret_cast<void*>(&SeamFlushFileBuffers),
                       nullptr);
  any |= ReplaceImport(module, "kernel32.dll", "CloseHandle", reinterpret_cast<void*>(&SeamCloseHandle), nullptr);
  any |= ReplaceImport(module, "kernel32.dll", "MoveFileExA", reinterpret_cast<void*>(&SeamMoveFileExA), nullptr);
  return any;
}

void KernelSeams::SetPluginFileName(PluginFileName name) { NameOfPluginFile() = std::move(name); }

OwnMemoryMeter& KernelSeams::Meter() { return g_meter; }

FileFaults& KernelSeams::Files() { return g_files; }

void KernelSeams::ResetLimits() {
  g_meter.cap = -1;
  g_meter.failAt = 0;
  g_meter.attempts = 0;
  g_meter.refusals = 0;
  g_meter.allocations = 0;
  g_files = FileFaults{};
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
  System().time(&now);
  return std::int64_t((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace ov::host
