// The library's entry point in its DLL form: attach and detach only count and hand over
// to the library's own start and end, which cannot fail.
#include <windows.h>

#include "compressor/interface/LibraryTables.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      ov::fxenc::AttachLibrary();
      break;
    case DLL_PROCESS_DETACH:
      // A non-null reserved pointer means the process is ending.
      ov::fxenc::DetachLibrary(reserved != nullptr);
      break;
    default:
      break;
  }
  return TRUE;
}
