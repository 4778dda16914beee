/*
 * Loads a plug-in as running code, resolves its entry point by name, reads its property list,
 * installs the kernel seams and resets the data word. Unload undoes all of this, and Load calls
 * Unload first, so one object can be reloaded.
 */
#include "platform/host/PluginModule.h"

#include "platform/host/KernelSeams.h"

namespace ov::host {

bool PluginModule::Load(const std::wstring& path, std::string* error) {
  // Releases any library already loaded before loading the next one.
  Unload();
  module_ = LoadLibraryW(path.c_str());
  if (module_ == nullptr) {
    if (error != nullptr) *error = "cannot load the plug-in (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  entry_ = reinterpret_cast<HostEntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, OV_HOST_ENTRY_NAME)));
  if (entry_ == nullptr) {
    if (error != nullptr) *error = "the plug-in exports no " OV_HOST_ENTRY_NAME;
    // Frees the library, so a failed Load leaves Loaded() false.
    Unload();
    return false;
  }
  HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(kPiplResourceId), kPiplResourceType);
  if (found != nullptr) {
    const void* bytes = LockResource(LoadResource(module_, found));
    // A missing resource leaves the list empty, and an unreadable one is cleared; neither makes
    // Load fail.
    if (bytes != nullptr && !ReadPipl(static_cast<const std::uint8_t*>(bytes), SizeofResource(module_, found), &properties_))
      properties_.clear();
  }
  seams_ = KernelSeams::Install(module_);
  dataWord_ = 0;
  return true;
}

void PluginModule::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  entry_ = nullptr;
  dataWord_ = 0;
  properties_.clear();
  seams_ = false;
}

}  // namespace ov::host
