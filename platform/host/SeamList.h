// What the host's seams are made of (see KernelSeams.h): each seam beside the system function
// it stands for, and the system's own functions, reached by address: a module that replaces
// its own imports (a test program standing in for a plug-in) must not call itself. Windows only.
#pragma once

#include <windows.h>

namespace ov::host {

// One object each, whichever file names it: seams are told apart by these.
inline constexpr char kKernel32[] = "kernel32.dll";
inline constexpr char kCrt[] = "msvcrt.dll";

// A seam and the system function it stands for. Those marked for the host's program are the
// ones a plug-in linked into a test program needs: its memory, its clock, and the writes to
// the files it is handed (counted, and failed on request); the program makes and moves its
// files itself, as the host.
struct Seam {
  const char* library;
  const char* name;
  void* seam;
  bool inHostProgram;
};

template <typename Fn>
void* Address(Fn function) {
  return reinterpret_cast<void*>(function);
}

template <typename Fn>
Fn SystemFunction(const char* library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(library), name)));
}
template <typename Fn>
Fn Kernel(const char* name) {
  return SystemFunction<Fn>(kKernel32, name);
}
template <typename Fn>
Fn Crt(const char* name) {
  return SystemFunction<Fn>(kCrt, name);
}

}  // namespace ov::host
