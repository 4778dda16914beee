// The library's own decoder on Windows: fxdec32.dll from the folder of the module that
// holds this code, loaded by full path (never by bare name, so no library of that name
// elsewhere on the search path is taken) on first use and kept loaded.
#include <windows.h>

#include <string>
#include <vector>

#include "compressor/driver/ReferenceDecoder.h"

namespace ov::fxenc {
namespace {

std::wstring OwnFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnFolder), &self))
    return {};
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) break;
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  std::wstring folder(path.data());
  const std::size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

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
  const std::wstring folder = OwnFolder();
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
