// The kernel functions the stand-in host puts between a plug-in and the system by replacing
// its imports: the global-memory functions (the plug-in's own movable memory), counted and
// capped, the system clock, which a test can set, and every file call that creates, moves,
// copies, replaces or removes a file, which a test can make fail. A file the plug-in makes is
// begun through the host's gate and takes its name through it, as every output does (see
// OutputFile and PutInPlace); any other change to a file or folder is refused. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ov::host {

struct OwnMemoryMeter {
  std::int64_t liveBlocks = 0;
  std::int64_t liveBytes = 0;
  std::int64_t allocations = 0;  // successful allocations so far
  std::int64_t refusals = 0;
  // Limits: an allocation that would take the live bytes past cap fails (-1: no cap), and so
  // does the allocation numbered failAt (1-based, counting attempts; 0: none).
  std::int64_t cap = -1;
  std::int64_t failAt = 0;
  std::int64_t attempts = 0;
};

// Failures of the plug-in's file writing (its ANSI and wide file calls alike), for the tests of
// what a failed write leaves behind, and what the host saw of its file calls. Files opened
// for writing are the ones affected.
struct FileFaults {
  bool failCreate = false;   // opening a file for writing fails (access denied)
  bool shortWrite = false;   // a write of n > 0 bytes writes n - 1 and says so
  bool failFlush = false;    // flushing fails
  bool failClose = false;    // closing closes the file but answers failure
  bool failReplace = false;  // moving a file over another fails
  std::int64_t writes = 0;   // writes to files opened for writing
  std::int64_t moves = 0;
  // The size of each write to a file the plug-in did not open itself (the host's data fork).
  std::vector<std::uint32_t> forkWrites;
  // The name the plug-in's last file took (as the user knows it), and why the last file call
  // that was refused could not be made, naming the file as the user knows it.
  std::string placed, placeRefusal;
  // A write of the plug-in's failed because the disk is full.
  bool diskFull = false;
};

// The names of a file the plug-in names by a Windows name (UTF-8): the one the gate judges and
// puts it in place by, and the one the user knows it by, which words tell (the name as typed,
// where the plug-in writes into a folder the host handed it).
struct PluginFileNames {
  std::string placed, shown;
};
using PluginFileName = std::function<PluginFileNames(const std::string& windowsName)>;

class KernelSeams {
 public:
  // Replaces the module's imports of GlobalAlloc, GlobalReAlloc, GlobalFree,
  // GetSystemTimeAsFileTime, the kernel's and the C runtime's (msvcrt.dll) file calls and
  // the library loaders, and does so in every module it imports and every one it loads
  // later, each once, but never in the host's program or the system's libraries. Given the
  // host's program itself (a test that links a plug-in in), only the memory, the clock and the
  // writes to files it is handed (WriteFile, FlushFileBuffers, CloseHandle) are replaced
  // there: it makes, moves and removes files as the host.
  // False when the module imports none of them.
  static bool Install(HMODULE module);

  // How the plug-in's file names are told to the gate and in words; by default as they are.
  static void SetPluginFileName(PluginFileName name);

  static OwnMemoryMeter& Meter();
  static FileFaults& Files();
  // Resets the counts and limits and the file faults, and abandons the files the plug-in
  // left on their way (blocks still alive stay known).
  static void ResetLimits();
  // Removes the files the plug-in made and neither moved to their names nor deleted.
  static void AbandonPluginFiles();

  // While set, the plug-in reads this time (100-nanosecond units since 1601).
  static void SetClock(std::int64_t time);
  static void AdvanceClock(std::int64_t delta);
  static void ClearClock();
  static std::int64_t RealTime();
};

}  // namespace ov::host
