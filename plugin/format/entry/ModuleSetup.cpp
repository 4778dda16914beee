/*
 * Keeps process-wide handles to the resource library, the plug-in's own module and the decoder.
 * The entry point fills them on the first call of an operation by calling LoadSupportLibraries and
 * then FindOwnModule. The accessors and LoadLibraryResource read them afterwards. Each failure
 * reports kInstallation and throws.
 */
#include "plugin/format/entry/ModuleSetup.h"

#include "platform/hostapi/ModuleFiles.h"
#include "plugin/format/entry/BuildIdentity.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"

namespace ov::format {

namespace {

HMODULE g_resourceLibrary = nullptr;
HMODULE g_ownModule = nullptr;
FxdecLibrary g_decoder;

constexpr const char* kUnit = "EntryPoint";

}  // namespace

// The address of this function locates the module that contains it, so the folder is the plug-in
// file's own rather than the host's.
std::wstring PluginFolder() { return KitModuleFolder(KitModuleOf(reinterpret_cast<const void*>(&PluginFolder))); }

void LoadSupportLibraries() {
  // Returns early only when both libraries are present. A later call after a failed decoder load
  // retries just the decoder, since the resource library handle is kept.
  if (g_resourceLibrary != nullptr && g_decoder.Loaded()) return;
  const std::wstring folder = PluginFolder();
  // Never by bare name: a library of that name in the current folder or on the search path
  // must not be loaded into the host.
  if (g_resourceLibrary == nullptr && !folder.empty()) {
    g_resourceLibrary = LoadLibraryExW((folder + kResourceLibraryFile).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }
  if (g_resourceLibrary == nullptr) Fail(kInstallation, kUnit, 471);
  if (!g_decoder.Loaded() && (folder.empty() || !g_decoder.Load(folder + kDecoderLibraryFile)))
    Fail(kInstallation, kUnit, 474);
}

void FindOwnModule() {
  g_ownModule = GetModuleHandleA(OwnFileName());
  if (g_ownModule == nullptr) Fail(kInstallation, kUnit, OwnModuleLookupLine());
}

HMODULE ResourceLibrary() { return g_resourceLibrary; }
HMODULE OwnModule() { return g_ownModule; }
const FxdecLibrary& Decoder() { return g_decoder; }

const void* LoadLibraryResource(const char* name, const char* type, DWORD* size) {
  if (size != nullptr) *size = 0;
  if (g_resourceLibrary == nullptr) return nullptr;
  HRSRC found = FindResourceA(g_resourceLibrary, name, type);
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(g_resourceLibrary, found);
  // The size is written only when data was obtained, so a caller sees 0 for any missing resource.
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data != nullptr && size != nullptr) *size = SizeofResource(g_resourceLibrary, found);
  return data;
}

}  // namespace ov::format
