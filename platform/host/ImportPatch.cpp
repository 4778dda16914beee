/*
 * Reads the import table of a module already mapped in memory and rewrites its entries.
 * ForEachImport checks the DOS and NT signatures, then hands each import descriptor's library
 * name, address table and name table to a callback until it answers true. PointImportAt overwrites
 * one address slot while its page protection is briefly lifted. ReplaceImport uses the walk to
 * find an import by name and the write to redirect it.
 */
#include "platform/host/ImportPatch.h"

#include <cstring>

void ForEachImport(HMODULE module,
                   const std::function<bool(const char* library, IMAGE_THUNK_DATA* addresses,
                                            const IMAGE_THUNK_DATA* names)>& visit) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return;
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  // The descriptor array ends at the first entry whose Name is zero.
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    const DWORD namesAt = entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk;
    if (visit(reinterpret_cast<const char*>(base + entry->Name), reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk),
              reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesAt)))
      return;
  }
}

bool PointImportAt(IMAGE_THUNK_DATA* entry, void* replacement) {
  DWORD protection = 0;
  // The old protection comes back in protection and is restored once the pointer is written.
  if (!VirtualProtect(&entry->u1.Function, sizeof(void*), PAGE_READWRITE, &protection)) return false;
  entry->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
  VirtualProtect(&entry->u1.Function, sizeof(void*), protection, &protection);
  return true;
}

bool ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement, void** original) {
  auto* base = reinterpret_cast<BYTE*>(module);
  bool replaced = false;
  ForEachImport(module, [&](const char* library, IMAGE_THUNK_DATA* addresses, const IMAGE_THUNK_DATA* names) {
    if (_stricmp(library, dll) != 0) return false;
    // The name and address tables run in step, entry for entry, up to a zero entry.
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      void* before = reinterpret_cast<void*>(addresses->u1.Function);
      replaced = PointImportAt(addresses, replacement);
      if (replaced && original != nullptr) *original = before;
      // True ends the walk even when the write failed, which leaves replaced false. A library of
      // that name that lacks the function returns false, so the walk goes on to the next
      // descriptor.
      return true;
    }
    return false;
  });
  return replaced;
}
