// A test program that faults: it says so, then writes through a null pointer, which nothing
// handles. The run it is started by must end at once and tell the crash. Its argument, when
// there is one:
//   user32   loads user32 first (Wine then asks before it starts a debugger, unless the prefix
//            says not to: a message box nobody answers)
//   child    starts itself, which faults, and ends with status 3 once that process has ended
//   exit N   ends with status N without faulting
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "exit") == 0 && argc > 2) return std::atoi(argv[2]);
  if (std::strcmp(mode, "child") == 0) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(self, nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child)) {
      std::fprintf(stderr, "cannot start itself (error %lu)\n", GetLastError());
      return 9;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    std::fprintf(stderr, "the process it started ended with 0x%08lx; ending with status 3\n", code);
    return 3;
  }
  if (std::strcmp(mode, "user32") == 0) {
    // Loaded here, not imported: without an argument the program loads no user32.
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    using Upper = LPSTR(WINAPI*)(LPSTR);
    const Upper upper =
        user32 != nullptr ? reinterpret_cast<Upper>(reinterpret_cast<void*>(GetProcAddress(user32, "CharUpperA"))) : nullptr;
    char word[] = "user32";
    if (upper == nullptr) {
      std::fprintf(stderr, "cannot load user32\n");
      return 9;
    }
    std::fprintf(stderr, "%s loaded\n", upper(word));
  }
  std::fprintf(stderr, "faulting now\n");
  std::fflush(stderr);
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
