// A library planted where a careless loader would look (the current folder, a folder on the
// search path) under the name of one the plug-in loads. If its code ever runs, it says so.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) SetEnvironmentVariableA("OV_PLANTED_LOADED", OV_PLANTED_NAME);
  return TRUE;
}
