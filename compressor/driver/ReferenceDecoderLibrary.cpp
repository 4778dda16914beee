// The library's own decoder on Windows: fxdec32.dll from the folder of the module that
// holds this code, loaded by full path (never by bare name, so no library of that name
// elsewhere on the search path is taken) on first use and kept loaded.
#include <windows.h>

#include <string>

#include "compressor/driver/ReferenceDecoder.h"
#include "platform/hostapi/ModuleFiles.h"

namespace ov::fxenc {
namespace {

template <class Fn>
Fn Bind(HMODULE module, int ordinal) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

}  // namespace

const ReferenceDecoder* LibraryReferenceDecoder() {
  // One run at a time per process: no lock. A library that is missing is looked for again
  // by the next run.
  static ReferenceDecoder decoder{};
  static bool bound = false;
  if (bound) return &decoder;
  const std::wstring folder = KitModuleFolder(KitModuleOf(reinterpret_cast<const void*>(&LibraryReferenceDecoder)));
  if (folder.empty()) return nullptr;
  HMODULE module = LoadLibraryExW((folder + L"fxdec32.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return nullptr;
  decoder.create = Bind<FxdCreateFn>(module, kFxdOrdinalCreate);
  decoder.decode = Bind<FxdAttachFn>(module, kFxdOrdinalAttach);
  decoder.getPlanes = Bind<FxdGetPlanesFn>(module, kFxdOrdinalGetPlanes);
  decoder.destroy = Bind<FxdDestroyFn>(module, kFxdOrdinalDestroy);
  if (!decoder.create || !decoder.decode || !decoder.getPlanes || !decoder.destroy) {
    FreeLibrary(module);
    return nullptr;
  }
  bound = true;
  return &decoder;
}

}  // namespace ov::fxenc
