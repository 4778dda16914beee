// OvLink: opens the maker's home page in the user's default browser and ends. It reads no
// command line, environment, file or registry value; libraries load from the system folder only.
#include <windows.h>
#include <objbase.h>

#include "weblink/OvLinkApp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Before anything else can load a library: nothing from the program's folder or the path.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The shell may hand the address on through COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ov::weblink::OvLinkApp app(instance);
  app.InitInstance();
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}
