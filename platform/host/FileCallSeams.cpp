#include "platform/host/FileCallSeams.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "platform/host/CommandLine.h"
#include "platform/imagefile/FileIdentity.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"

namespace ov::host {

namespace {

FileFaults g_files;
std::set<HANDLE>* g_writtenFiles = nullptr;  // opened for writing; never destroyed: files may outlive statics

// The C runtime's file calls, as msvcrt.dll exports them.
using OpenStream = std::FILE*(__cdecl*)(const char*, const char*);
using OpenStreamW = std::FILE*(__cdecl*)(const wchar_t*, const wchar_t*);
using ReopenStream = std::FILE*(__cdecl*)(const char*, const char*, std::FILE*);
using ReopenStreamW = std::FILE*(__cdecl*)(const wchar_t*, const wchar_t*, std::FILE*);
using OpenShared = std::FILE*(__cdecl*)(const char*, const char*, int);
using OpenSharedW = std::FILE*(__cdecl*)(const wchar_t*, const wchar_t*, int);
using OpenStreamS = int(__cdecl*)(std::FILE**, const char*, const char*);
using OpenStreamSW = int(__cdecl*)(std::FILE**, const wchar_t*, const wchar_t*);
using OpenNumbered = int(__cdecl*)(const char*, int, ...);
using OpenNumberedW = int(__cdecl*)(const wchar_t*, int, ...);
using OpenNumberedShared = int(__cdecl*)(const char*, int, int, ...);
using OpenNumberedSharedW = int(__cdecl*)(const wchar_t*, int, int, ...);
using OpenNumberedS = int(__cdecl*)(int*, const char*, int, int, int);
using OpenNumberedSW = int(__cdecl*)(int*, const wchar_t*, int, int, int);

// Guards the files below and the file faults' records. Recursive: the gate's own work in a
// test program that links a plug-in in passes the seams of its writes and closes again.
std::recursive_mutex& FileLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

std::set<HANDLE>& WrittenFiles() {
  if (g_writtenFiles == nullptr) g_writtenFiles = new std::set<HANDLE>;
  return *g_writtenFiles;
}

PluginFileName& NameOfPluginFile() {
  static PluginFileName name;
  return name;
}

PluginFileNames NamesOf(const std::string& windowsName) {
  return NameOfPluginFile() ? NameOfPluginFile()(windowsName) : PluginFileNames{windowsName, windowsName};
}

std::string Utf8(const wchar_t* name) { return name != nullptr ? Utf8Text(name) : std::string(); }

// The name the user knows a file the plug-in names by.
std::string Shown(const wchar_t* name) { return NamesOf(Utf8(name)).shown; }

// A plug-in's ANSI name as Windows takes it, from the system code page (null stays null).
class Named {
 public:
  explicit Named(const char* bytes) : given_(bytes != nullptr), wide_(given_ ? CodePageWide(bytes) : std::wstring()) {}
  operator const wchar_t*() const { return given_ ? wide_.c_str() : nullptr; }

 private:
  bool given_;
  std::wstring wide_;
};

// Names of files in any letter case, as Windows takes them.
struct AnyCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};

// A file the plug-in names, by its full name: a name given relative to the current folder is
// the same file given whole.
std::wstring FileKey(const wchar_t* name) {
  const DWORD size = GetFullPathNameW(name, 0, nullptr, nullptr);
  if (size == 0) return name;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(name, size, full.data(), nullptr);
  full.resize(length < size ? length : 0);
  return full.empty() ? std::wstring(name) : full;
}

// The files the plug-in makes, by the name it made each under: outputs on their way, whose
// temporary files the gate made (never destroyed: files may outlive statics). One whose move
// failed stays known, its temporary file gone, so that the plug-in may remove it as the
// system would let it.
std::map<std::wstring, ov::OutputFile, AnyCase>& PluginFiles() {
  static auto* files = new std::map<std::wstring, ov::OutputFile, AnyCase>;
  return *files;
}

std::map<std::wstring, ov::OutputFile, AnyCase>::iterator MadeFile(const wchar_t* name) {
  return name == nullptr ? PluginFiles().end() : PluginFiles().find(FileKey(name));
}

bool Exists(const wchar_t* name) { return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES; }

constexpr const char* kOnlyWhole = ": a file takes its name only when whole";

// A call the host does not let the plug-in make: why in words, its files named as the user
// knows them, and access denied as the system's answer.
void Refused(const std::string& would, const char* because = "") {
  std::lock_guard<std::recursive_mutex> hold(FileLock());
  g_files.placeRefusal = "the plug-in would " + would + ", which the host does not let it do" + because;
  SetLastError(ERROR_ACCESS_DENIED);
}

// The C runtime answers a refusal with EACCES as well.
void RefusedInRuntime(const std::string& would, const char* because = "") {
  Refused(would, because);
  errno = EACCES;
}

// An open that would change the file in place, or remove it once closed.
void RefusedOpen(const wchar_t* name, bool removes, bool runtime) {
  const std::string would =
      removes ? "remove " + Shown(name) + " once it is closed" : "write " + Shown(name) + " in place";
  if (runtime) RefusedInRuntime(would, removes ? "" : kOnlyWhole);
  else Refused(would, removes ? "" : kOnlyWhole);
}

// What an open may ask for and still leave every file as it is.
constexpr DWORD kChangesAFile = GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER;
// What the handle to a temporary file of the gate is not given: it goes only through the gate.
constexpr DWORD kRemovesAFile = DELETE | WRITE_DAC | WRITE_OWNER;

bool OpensToRead(DWORD access, DWORD disposition, DWORD flags) {
  return (access & kChangesAFile) == 0 && disposition == OPEN_EXISTING && (flags & FILE_FLAG_DELETE_ON_CLOSE) == 0;
}

// A new file the plug-in makes is an output on its way: the gate checks its name, makes the
// temporary file (noted before it is made) and the plug-in writes that, until it moves it to
// its name. Writing a file in place, or making one otherwise, is refused.
HANDLE NewFile(const wchar_t* name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
               DWORD flags) {
  static const auto createFile = Kernel<decltype(&CreateFileW)>("CreateFileW");
  std::lock_guard<std::recursive_mutex> hold(FileLock());
  if (g_files.failCreate) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (disposition != CREATE_NEW) {
    RefusedOpen(name, (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0 || (access & DELETE) != 0, false);
    return INVALID_HANDLE_VALUE;
  }
  // New, as the system makes it: not over a file there, nor over one the plug-in is making.
  const std::wstring key = FileKey(name);
  if (PluginFiles().count(key) != 0 || Exists(name)) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  ov::OutputFile output;
  std::string refusal;
  const PluginFileNames names = NamesOf(Utf8(name));
  if (!output.Begin(names.placed, &refusal)) {
    ov::TellAs(names.placed, names.shown, &refusal);
    g_files.placeRefusal = refusal;
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = createFile(ov::FilePath(output.temporary()).c_str(), access & ~kRemovesAFile, share, security,
                           OPEN_EXISTING, flags & ~FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    output.Abandon();
    SetLastError(why);
    return file;
  }
  WrittenFiles().insert(file);
  PluginFiles().emplace(key, std::move(output));
  SetLastError(ERROR_SUCCESS);
  return file;
}

HANDLE WINAPI SeamCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
  static const auto real = Kernel<decltype(&CreateFileA)>("CreateFileA");
  if (name == nullptr || OpensToRead(access, disposition, flags))
    return real(name, access, share, security, disposition, flags, templateFile);
  return NewFile(Named(name), access, share, security, disposition, flags);
}

HANDLE WINAPI SeamCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
  static const auto real = Kernel<decltype(&CreateFileW)>("CreateFileW");
  if (name == nullptr || OpensToRead(access, disposition, flags))
    return real(name, access, share, security, disposition, flags, templateFile);
  return NewFile(name, access, share, security, disposition, flags);
}

HANDLE WINAPI SeamCreateFile2(LPCWSTR name, DWORD access, DWORD share, DWORD disposition,
                              LPCREATEFILE2_EXTENDED_PARAMETERS more) {
  const DWORD flags = more != nullptr ? more->dwFileAttributes | more->dwFileFlags | more->dwSecurityQosFlags : 0;
  LPSECURITY_ATTRIBUTES security = more != nullptr ? more->lpSecurityAttributes : nullptr;
  if (name == nullptr || OpensToRead(access, disposition, flags)) {
    static const auto real = Kernel<decltype(&CreateFileW)>("CreateFileW");
    return real(name, access, share, security, disposition, flags, more != nullptr ? more->hTemplateFile : nullptr);
  }
  return NewFile(name, access, share, security, disposition, flags);
}

// The name the system gives the file a handle leads to, for words.
std::wstring HandleName(HANDLE file) {
  const std::string name = ov::FinalName(file);
  return name.empty() ? L"a file it opened to read" : WideText(name);
}

// A handle opened anew for writing: only to a file the plug-in is making.
HANDLE WINAPI SeamReOpenFile(HANDLE original, DWORD access, DWORD share, DWORD flags) {
  static const auto real = Kernel<decltype(&ReOpenFile)>("ReOpenFile");
  std::lock_guard<std::recursive_mutex> hold(FileLock());
  const bool made = WrittenFiles().count(original) != 0;
  if (!made && ((access & kChangesAFile) != 0 || (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0)) {
    const bool removes = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0 || (access & DELETE) != 0;
    RefusedOpen(HandleName(original).c_str(), removes, false);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = real(original, made ? access & ~kRemovesAFile : access, share, flags & ~FILE_FLAG_DELETE_ON_CLOSE);
  if (made && file != INVALID_HANDLE_VALUE) WrittenFiles().insert(file);
  return file;
}

BOOL WINAPI SeamWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  static const auto real = Kernel<decltype(&WriteFile)>("WriteFile");
  {
    std::lock_guard<std::recursive_mutex> hold(FileLock());
    if (WrittenFiles().count(file) != 0) {
      ++g_files.writes;
      if (g_files.shortWrite && count > 0) --count;
    } else {
      g_files.forkWrites.push_back(count);
    }
  }
  const BOOL wrote = real(file, bytes, count, written, overlapped);
  if (!wrote) {
    const DWORD why = GetLastError();
    if (why == ERROR_DISK_FULL || why == ERROR_HANDLE_DISK_FULL) {
      std::lock_guard<std::recursive_mutex> hold(FileLock());
      g_files.diskFull = true;
    }
    SetLastError(why);
  }
  return wrote;
}

BOOL WINAPI SeamFlushFileBuffers(HANDLE file) {
  static const auto real = Kernel<decltype(&FlushFileBuffers)>("FlushFileBuffers");
  {
    std::lock_guard<std::recursive_mutex> hold(FileLock());
    if (g_files.failFlush && WrittenFiles().count(file) != 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
  }
  return real(file);
}

BOOL WINAPI SeamCloseHandle(HANDLE handle) {
  static const auto real = Kernel<decltype(&CloseHandle)>("CloseHandle");
  bool written = false;
  {
    std::lock_guard<std::recursive_mutex> hold(FileLock());
    written = WrittenFiles().erase(handle) != 0;
  }
  const BOOL closed = real(handle);
  if (written && g_files.failClose) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return closed;
}

// A file the plug-in made takes the name to through the gate every output passes: its name
// checked as it is then, a link there kept and its file written. Without replace a file
// there stays, and so does the plug-in's, as the system leaves a file it could not move.
BOOL Place(std::map<std::wstring, ov::OutputFile, AnyCase>::iterator made, const wchar_t* to, bool replace) {
  const PluginFileNames name = NamesOf(Utf8(to));
  std::string refusal;
  if (!replace && Exists(to)) {
    refusal = "cannot write " + name.placed + ": a file is there already";
  } else if (ov::PutInPlace(made->second, &refusal, name.placed, replace)) {
    PluginFiles().erase(made);
    g_files.placed = name.shown;
    return TRUE;
  }
  ov::TellAs(name.placed, name.shown, &refusal);
  g_files.placeRefusal = refusal;
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL MoveMade(const wchar_t* from, const wchar_t* to, DWORD flags) {
  std::lock_guard<std::recursive_mutex> hold(FileLock());
  ++g_files.moves;
  if (g_files.failReplace) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if ((flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) {
    Refused(to == nullptr ? "remove " + Shown(from) + " when the system next starts"
                          : "move " + Shown(from) + " to " + Shown(to) + " when the system next starts");
    return FALSE;
  }
  if (from == nullptr || to == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto made = MadeFile(from);
  if (made == PluginFiles().end()) {
    Refused("move " + Shown(from) + " to " + Shown(to) + ", a file it did not make", kOnlyWhole);
    return FALSE;
  }
  return Place(made, to, (flags & MOVEFILE_REPLACE_EXISTING) != 0);
}

// MoveFile replaces no file, as MoveFileEx without MOVEFILE_REPLACE_EXISTING.
BOOL WINAPI SeamMoveFileA(LPCSTR from, LPCSTR to) { return MoveMade(Named(from), Named(to), 0); }
BOOL WINAPI SeamMoveFileW(LPCWSTR from, LPCWSTR to) { return MoveMade(from, to, 0); }
BOOL WINAPI SeamMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) { return MoveMade(Named(from), Named(to), flags); }
BOOL WINAPI SeamMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) { return MoveMade(from, to, flags); }
BOOL WINAPI SeamMoveFileWithProgressA(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE, LPVOID, DWORD flags) {
  return MoveMade(Named(from), Named(to), flags);
}
BOOL WINAPI SeamMoveFileWithProgressW(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE, LPVOID, DWORD flags) {
  return MoveMade(from, to, flags);
}

// The replacement must be a file the plug-in made; the file it replaces is not kept aside.
BOOL ReplaceMade(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup) {
  std::lock_guard<std::recursive_mutex> hold(FileLock());
  ++g_files.moves;
  if (g_files.failReplace) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (replaced == nullptr || replacement == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (backup != nullptr) {
    Refused("keep " + Shown(replaced) + " as " + Shown(backup));
    return FALSE;
  }
  const auto made = MadeFile(replacement);
  if (made == PluginFiles().end()) {
    Refused("replace " + Shown(replaced) + " with " + Shown(replacement) + ", a file it did not make", kOnlyWhole);
    return FALSE;
  }
  return Place(made, replaced, true);
}

BOOL WINAPI SeamReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD, LPVOID, LPVOID) {
  return ReplaceMade(Named(replaced), Named(replacement), Named(backup));
}
BOOL WINAPI SeamReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD, LPVOID, LPVOID) {
  return ReplaceMade(replaced, replacement, backup);
}

// A file the plug-in made goes, its temporary file abandoned; no other file is the plug-in's
// to remove.
BOOL RemoveMade(const wchar_t* name) {
  std::lock_guard<std::recursive_mutex> hold(FileLock());
  const auto made = MadeFile(name);
  if (made == PluginFiles().end()) {
    Refused("remove " + Shown(name) + ", a file it did not make");
    return FALSE;
  }
  PluginFiles().erase(made);
  return TRUE;
}

BOOL WINAPI SeamDeleteFileA(LPCSTR name) { return RemoveMade(Named(name)); }
BOOL WINAPI SeamDeleteFileW(LPCWSTR name) { return RemoveMade(name); }

// A copy would give a file its name before the plug-in had made it whole, and a link or a
// folder would change what is there without the gate: refused.
BOOL RefusedCopy(const wchar_t* from, const wchar_t* to) {
  Refused("copy " + Shown(from) + " to " + Shown(to), kOnlyWhole);
  return FALSE;
}
BOOL WINAPI SeamCopyFileA(LPCSTR from, LPCSTR to, BOOL) { return RefusedCopy(Named(from), Named(to)); }
BOOL WINAPI SeamCopyFileW(LPCWSTR from, LPCWSTR to, BOOL) { return RefusedCopy(from, to); }
BOOL WINAPI SeamCopyFileExA(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE, LPVOID, LPBOOL, DWORD) {
  return RefusedCopy(Named(from), Named(to));
}
BOOL WINAPI SeamCopyFileExW(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE, LPVOID, LPBOOL, DWORD) {
  return RefusedCopy(from, to);
}

BOOL RefusedHardLink(const wchar_t* name, const wchar_t* existing) {
  Refused("give " + Shown(existing) + " the second name " + Shown(name));
  return FALSE;
}
BOOL WINAPI SeamCreateHardLinkA(LPCSTR name, LPCSTR existing, LPSECURITY_ATTRIBUTES) {
  return RefusedHardLink(Named(name), Named(existing));
}
BOOL WINAPI SeamCreateHardLinkW(LPCWSTR name, LPCWSTR existing, LPSECURITY_ATTRIBUTES) {
  return RefusedHardLink(name, existing);
}

BOOLEAN RefusedLink(const wchar_t* link, const wchar_t* target) {
  Refused("make " + Shown(link) + " a link to " + Shown(target));
  return FALSE;
}
BOOLEAN WINAPI SeamCreateSymbolicLinkA(LPCSTR link, LPCSTR target, DWORD) {
  return RefusedLink(Named(link), Named(target));
}
BOOLEAN WINAPI SeamCreateSymbolicLinkW(LPCWSTR link, LPCWSTR target, DWORD) { return RefusedLink(link, target); }

BOOL RefusedFolder(const char* would, const wchar_t* folder) {
  Refused(std::string(would) + " the folder " + Shown(folder));
  return FALSE;
}
BOOL WINAPI SeamCreateDirectoryA(LPCSTR folder, LPSECURITY_ATTRIBUTES) { return RefusedFolder("make", Named(folder)); }
BOOL WINAPI SeamCreateDirectoryW(LPCWSTR folder, LPSECURITY_ATTRIBUTES) { return RefusedFolder("make", folder); }
BOOL WINAPI SeamCreateDirectoryExA(LPCSTR, LPCSTR folder, LPSECURITY_ATTRIBUTES) {
  return RefusedFolder("make", Named(folder));
}
BOOL WINAPI SeamCreateDirectoryExW(LPCWSTR, LPCWSTR folder, LPSECURITY_ATTRIBUTES) {
  return RefusedFolder("make", folder);
}
BOOL WINAPI SeamRemoveDirectoryA(LPCSTR folder) { return RefusedFolder("remove", Named(folder)); }
BOOL WINAPI SeamRemoveDirectoryW(LPCWSTR folder) { return RefusedFolder("remove", folder); }

// The old file calls of 16-bit Windows, which make, write and remove files too.
HFILE WINAPI SeamOpenFile(LPCSTR name, LPOFSTRUCT record, UINT style) {
  static const auto real = Kernel<decltype(&::OpenFile)>("OpenFile");
  if ((style & (OF_CREATE | OF_DELETE | OF_WRITE | OF_READWRITE)) == 0) return real(name, record, style);
  if ((style & OF_DELETE) != 0) Refused("remove " + Shown(Named(name)) + ", a file it did not make");
  else RefusedOpen(Named(name), false, false);
  return HFILE_ERROR;
}

HFILE WINAPI SeamLcreat(LPCSTR name, int) {
  RefusedOpen(Named(name), false, false);
  return HFILE_ERROR;
}

HFILE WINAPI SeamLopen(LPCSTR name, int mode) {
  static const auto real = Kernel<decltype(&_lopen)>("_lopen");
  if ((mode & (OF_WRITE | OF_READWRITE)) == 0) return real(name, mode);
  RefusedOpen(Named(name), false, false);
  return HFILE_ERROR;
}

// A temporary name alone is the plug-in's to have; the file the system would make under it
// (a unique number of 0) is not.
UINT RefusedTemporary(const wchar_t* folder) {
  Refused("make a temporary file in " + Shown(folder));
  return 0;
}
UINT WINAPI SeamGetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
  static const auto real = Kernel<decltype(&GetTempFileNameA)>("GetTempFileNameA");
  return unique != 0 ? real(folder, prefix, unique, name) : RefusedTemporary(Named(folder));
}
UINT WINAPI SeamGetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
  static const auto real = Kernel<decltype(&GetTempFileNameW)>("GetTempFileNameW");
  return unique != 0 ? real(folder, prefix, unique, name) : RefusedTemporary(folder);
}

// The C runtime's.

// An fopen mode that leaves the file as it is: reading, not updating, not removed on closing.
template <typename Char>
bool ReadsOnly(const Char* mode) {
  if (mode[0] != Char('r')) return false;
  for (const Char* c = mode; *c != 0; ++c)
    if (*c == Char('+') || *c == Char('D')) return false;
  return true;
}
template <typename Char>
bool RemovesOnClose(const Char* mode) {
  for (const Char* c = mode; *c != 0; ++c)
    if (*c == Char('D')) return true;
  return false;
}
bool ReadsOnly(int flags) {
  return (flags & (_O_WRONLY | _O_RDWR | _O_APPEND | _O_CREAT | _O_TRUNC | _O_TEMPORARY)) == 0;
}

std::FILE* __cdecl SeamFopen(const char* name, const char* mode) {
  static const auto real = Crt<OpenStream>("fopen");
  if (name == nullptr || mode == nullptr || ReadsOnly(mode)) return real(name, mode);
  RefusedOpen(Named(name), RemovesOnClose(mode), true);
  return nullptr;
}
std::FILE* __cdecl SeamWfopen(const wchar_t* name, const wchar_t* mode) {
  static const auto real = Crt<OpenStreamW>("_wfopen");
  if (name == nullptr || mode == nullptr || ReadsOnly(mode)) return real(name, mode);
  RefusedOpen(name, RemovesOnClose(mode), true);
  return nullptr;
}

// A refused reopening leaves the stream as it was: it may be one the host writes to.
std::FILE* __cdecl SeamFreopen(const char* name, const char* mode, std::FILE* stream) {
  static const auto real = Crt<ReopenStream>("freopen");
  if (name == nullptr || mode == nullptr || ReadsOnly(mode)) return real(name, mode, stream);
  RefusedOpen(Named(name), RemovesOnClose(mode), true);
  return nullptr;
}
std::FILE* __cdecl SeamWfreopen(const wchar_t* name, const wchar_t* mode, std::FILE* stream) {
  static const auto real = Crt<ReopenStreamW>("_wfreopen");
  if (name == nullptr || mode == nullptr || ReadsOnly(mode)) return real(name, mode, stream);
  RefusedOpen(name, RemovesOnClose(mode), true);
  return nullptr;
}

std::FILE* __cdecl SeamFsopen(const char* name, const char* mode, int share) {
  static const auto real = Crt<OpenShared>("_fsopen");
  if (name == nullptr || mode == nullptr || ReadsOnly(mode)) return real(name, mode, share);
  RefusedOpen(Named(name), RemovesOnClose(mode), true);
  return nullptr;
}
std::FILE* __cdecl SeamWfsopen(const wchar_t* name, const wchar_t* mode, int share) {
  static const auto real = Crt<OpenSharedW>("_wfsopen");
  if (name == nullptr || mode == nullptr || ReadsOnly(mode)) return real(name, mode, share);
  RefusedOpen(name, RemovesOnClose(mode), true);
  return nullptr;
}

int __cdecl SeamFopenS(std::FILE** stream, const char* name, const char* mode) {
  static const auto real = Crt<OpenStreamS>("fopen_s");
  if (stream == nullptr || name == nullptr || mode == nullptr || ReadsOnly(mode)) return real(stream, name, mode);
  *stream = nullptr;
  RefusedOpen(Named(name), RemovesOnClose(mode), true);
  return EACCES;
}
int __cdecl SeamWfopenS(std::FILE** stream, const wchar_t* name, const wchar_t* mode) {
  static const auto real = Crt<OpenStreamSW>("_wfopen_s");
  if (stream == nullptr || name == nullptr || mode == nullptr || ReadsOnly(mode)) return real(stream, name, mode);
  *stream = nullptr;
  RefusedOpen(name, RemovesOnClose(mode), true);
  return EACCES;
}

// An open that only reads gives no permission mode, which follows only _O_CREAT.
int __cdecl SeamOpen(const char* name, int flags, ...) {
  static const auto real = Crt<OpenNumbered>("_open");
  if (name == nullptr || ReadsOnly(flags)) return real(name, flags);
  RefusedOpen(Named(name), (flags & _O_TEMPORARY) != 0, true);
  return -1;
}
int __cdecl SeamWopen(const wchar_t* name, int flags, ...) {
  static const auto real = Crt<OpenNumberedW>("_wopen");
  if (name == nullptr || ReadsOnly(flags)) return real(name, flags);
  RefusedOpen(name, (flags & _O_TEMPORARY) != 0, true);
  return -1;
}
int __cdecl SeamSopen(const char* name, int flags, int share, ...) {
  static const auto real = Crt<OpenNumberedShared>("_sopen");
  if (name == nullptr || ReadsOnly(flags)) return real(name, flags, share);
  RefusedOpen(Named(name), (flags & _O_TEMPORARY) != 0, true);
  return -1;
}
int __cdecl SeamWsopen(const wchar_t* name, int flags, int share, ...) {
  static const auto real = Crt<OpenNumberedSharedW>("_wsopen");
  if (name == nullptr || ReadsOnly(flags)) return real(name, flags, share);
  RefusedOpen(name, (flags & _O_TEMPORARY) != 0, true);
  return -1;
}
int __cdecl SeamSopenS(int* file, const char* name, int flags, int share, int permissions) {
  static const auto real = Crt<OpenNumberedS>("_sopen_s");
  if (file == nullptr || name == nullptr || ReadsOnly(flags)) return real(file, name, flags, share, permissions);
  *file = -1;
  RefusedOpen(Named(name), (flags & _O_TEMPORARY) != 0, true);
  return EACCES;
}
int __cdecl SeamWsopenS(int* file, const wchar_t* name, int flags, int share, int permissions) {
  static const auto real = Crt<OpenNumberedSW>("_wsopen_s");
  if (file == nullptr || name == nullptr || ReadsOnly(flags)) return real(file, name, flags, share, permissions);
  *file = -1;
  RefusedOpen(name, (flags & _O_TEMPORARY) != 0, true);
  return EACCES;
}

int __cdecl SeamCreat(const char* name, int) {
  RefusedOpen(Named(name), false, true);
  return -1;
}
int __cdecl SeamWcreat(const wchar_t* name, int) {
  RefusedOpen(name, false, true);
  return -1;
}

int RefusedRename(const wchar_t* from, const wchar_t* to) {
  RefusedInRuntime("rename " + Shown(from) + " to " + Shown(to), kOnlyWhole);
  return -1;
}
int __cdecl SeamRename(const char* from, const char* to) { return RefusedRename(Named(from), Named(to)); }
int __cdecl SeamWrename(const wchar_t* from, const wchar_t* to) { return RefusedRename(from, to); }

int RefusedRemove(const wchar_t* name) {
  RefusedInRuntime("remove " + Shown(name));
  return -1;
}
int __cdecl SeamRemove(const char* name) { return RefusedRemove(Named(name)); }
int __cdecl SeamWremove(const wchar_t* name) { return RefusedRemove(name); }

int RefusedFolderInRuntime(const char* would, const wchar_t* folder) {
  RefusedInRuntime(std::string(would) + " the folder " + Shown(folder));
  return -1;
}
int __cdecl SeamMkdir(const char* folder) { return RefusedFolderInRuntime("make", Named(folder)); }
int __cdecl SeamWmkdir(const wchar_t* folder) { return RefusedFolderInRuntime("make", folder); }
int __cdecl SeamRmdir(const char* folder) { return RefusedFolderInRuntime("remove", Named(folder)); }
int __cdecl SeamWrmdir(const wchar_t* folder) { return RefusedFolderInRuntime("remove", folder); }

std::FILE* __cdecl SeamTmpfile() {
  RefusedInRuntime("make a temporary file");
  return nullptr;
}

}  // namespace

const std::vector<Seam>& FileCallSeams() {
  static const std::vector<Seam> seams = {
      {kKernel32, "CreateFileA", Address(&SeamCreateFileA), false},
      {kKernel32, "WriteFile", Address(&SeamWriteFile), true},
      {kKernel32, "FlushFileBuffers", Address(&SeamFlushFileBuffers), true},
      {kKernel32, "CloseHandle", Address(&SeamCloseHandle), true},
      {kKernel32, "MoveFileExA", Address(&SeamMoveFileExA), false},
      {kKernel32, "DeleteFileA", Address(&SeamDeleteFileA), false},
      {kKernel32, "CreateFileW", Address(&SeamCreateFileW), false},
      {kKernel32, "CreateFile2", Address(&SeamCreateFile2), false},
      {kKernel32, "ReOpenFile", Address(&SeamReOpenFile), false},
      {kKernel32, "MoveFileA", Address(&SeamMoveFileA), false},
      {kKernel32, "MoveFileW", Address(&SeamMoveFileW), false},
      {kKernel32, "MoveFileExW", Address(&SeamMoveFileExW), false},
      {kKernel32, "MoveFileWithProgressA", Address(&SeamMoveFileWithProgressA), false},
      {kKernel32, "MoveFileWithProgressW", Address(&SeamMoveFileWithProgressW), false},
      {kKernel32, "ReplaceFileA", Address(&SeamReplaceFileA), false},
      {kKernel32, "ReplaceFileW", Address(&SeamReplaceFileW), false},
      {kKernel32, "CopyFileA", Address(&SeamCopyFileA), false},
      {kKernel32, "CopyFileW", Address(&SeamCopyFileW), false},
      {kKernel32, "CopyFileExA", Address(&SeamCopyFileExA), false},
      {kKernel32, "CopyFileExW", Address(&SeamCopyFileExW), false},
      {kKernel32, "DeleteFileW", Address(&SeamDeleteFileW), false},
      {kKernel32, "CreateHardLinkA", Address(&SeamCreateHardLinkA), false},
      {kKernel32, "CreateHardLinkW", Address(&SeamCreateHardLinkW), false},
      {kKernel32, "CreateSymbolicLinkA", Address(&SeamCreateSymbolicLinkA), false},
      {kKernel32, "CreateSymbolicLinkW", Address(&SeamCreateSymbolicLinkW), false},
      {kKernel32, "CreateDirectoryA", Address(&SeamCreateDirectoryA), false},
      {kKernel32, "CreateDirectoryW", Address(&SeamCreateDirectoryW), false},
      {kKernel32, "CreateDirectoryExA", Address(&SeamCreateDirectoryExA), false},
      {kKernel32, "CreateDirectoryExW", Address(&SeamCreateDirectoryExW), false},
      {kKernel32, "RemoveDirectoryA", Address(&SeamRemoveDirectoryA), false},
      {kKernel32, "RemoveDirectoryW", Address(&SeamRemoveDirectoryW), false},
      {kKernel32, "OpenFile", Address(&SeamOpenFile), false},
      {kKernel32, "_lcreat", Address(&SeamLcreat), false},
      {kKernel32, "_lopen", Address(&SeamLopen), false},
      {kKernel32, "GetTempFileNameA", Address(&SeamGetTempFileNameA), false},
      {kKernel32, "GetTempFileNameW", Address(&SeamGetTempFileNameW), false},
      {kCrt, "fopen", Address(&SeamFopen), false},
      {kCrt, "_wfopen", Address(&SeamWfopen), false},
      {kCrt, "freopen", Address(&SeamFreopen), false},
      {kCrt, "_wfreopen", Address(&SeamWfreopen), false},
      {kCrt, "_fsopen", Address(&SeamFsopen), false},
      {kCrt, "_wfsopen", Address(&SeamWfsopen), false},
      {kCrt, "fopen_s", Address(&SeamFopenS), false},
      {kCrt, "_wfopen_s", Address(&SeamWfopenS), false},
      {kCrt, "_open", Address(&SeamOpen), false},
      {kCrt, "_wopen", Address(&SeamWopen), false},
      {kCrt, "_sopen", Address(&SeamSopen), false},
      {kCrt, "_wsopen", Address(&SeamWsopen), false},
      {kCrt, "_sopen_s", Address(&SeamSopenS), false},
      {kCrt, "_wsopen_s", Address(&SeamWsopenS), false},
      {kCrt, "_creat", Address(&SeamCreat), false},
      {kCrt, "_wcreat", Address(&SeamWcreat), false},
      {kCrt, "rename", Address(&SeamRename), false},
      {kCrt, "_wrename", Address(&SeamWrename), false},
      {kCrt, "remove", Address(&SeamRemove), false},
      {kCrt, "_wremove", Address(&SeamWremove), false},
      {kCrt, "_unlink", Address(&SeamRemove), false},
      {kCrt, "_wunlink", Address(&SeamWremove), false},
      {kCrt, "_mkdir", Address(&SeamMkdir), false},
      {kCrt, "_wmkdir", Address(&SeamWmkdir), false},
      {kCrt, "_rmdir", Address(&SeamRmdir), false},
      {kCrt, "_wrmdir", Address(&SeamWrmdir), false},
      {kCrt, "tmpfile", Address(&SeamTmpfile), false},
  };
  return seams;
}

FileFaults& FileCallFaults() { return g_files; }

void SetFileCallNames(PluginFileName name) { NameOfPluginFile() = std::move(name); }

void AbandonFilesMade() {
  std::lock_guard<std::recursive_mutex> hold(FileLock());
  PluginFiles().clear();
}

void ResetFileCalls() {
  std::lock_guard<std::recursive_mutex> hold(FileLock());
  g_files = FileFaults{};
  PluginFiles().clear();  // abandoned: what a plug-in left unfinished is not the next one's
}

}  // namespace ov::host
