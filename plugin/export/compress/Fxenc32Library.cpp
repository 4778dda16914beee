/*
 * Loads fxenc32 once per process from the folder holding this plug-in and binds its ordinals;
 * later calls return the same static table.
 */
#include "plugin/export/compress/Fxenc32Library.h"

#include <windows.h>

#include "platform/hostapi/ModuleFiles.h"

namespace ov::fractal {

const CompressorApi* LoadCompressor() {
  static CompressorApi api;
  static bool bound = false;
  if (bound) return &api;
  const std::wstring folder = KitModuleFolder(KitModuleOf(reinterpret_cast<const void*>(&LoadCompressor)));
  if (folder.empty()) return nullptr;
  // Its own imports (fxdec32) are looked for beside it first.
  HMODULE library = LoadLibraryExW((folder + kCompressorLibraryFile).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) return nullptr;
  // The ordinals are bound into a local table first, so a failed load leaves the static table and
  // the bound flag unchanged.
  CompressorApi found;
  for (int ordinal : kCompressorOrdinals) {
    FARPROC function = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
    // One missing ordinal frees the library, so the next call starts over.
    if (function == nullptr) {
      FreeLibrary(library);
      return nullptr;
    }
    BindCompressorImport(found, ordinal, reinterpret_cast<void*>(function));
  }
  api = found;
  bound = true;
  return &api;
}

}  // namespace ov::fractal
