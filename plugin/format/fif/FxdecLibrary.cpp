#include "plugin/format/fif/FxdecLibrary.h"

namespace ov::format {

bool FxdecLibrary::Load(const std::wstring& path) {
  Unload();
  // By full path only; the library's own imports are looked for beside it first.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return false;
  for (int n = 1; n <= kFxdBoundOrdinals; ++n) {
    ordinals_[n] = GetProcAddress(module, MAKEINTRESOURCEA(n));
    if (ordinals_[n] == nullptr) {
      FreeLibrary(module);
      for (FARPROC& p : ordinals_) p = nullptr;
      return false;
    }
  }
  module_ = module;
  return true;
}

void FxdecLibrary::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  for (FARPROC& p : ordinals_) p = nullptr;
}

}  // namespace ov::format
