// Replaces a loaded module's imports, so the stand-in host can stand between a plug-in and
// the system: counting and capping its own memory, setting its clock, and passing its file
// calls through the host's gate. Windows only.
#pragma once

#include <windows.h>

#include <functional>

// Visits each library the module imports from, in its import table's order: the library's
// name as the module spells it, the address table the calls go through, and the name table
// (which survives binding; the address table where the module has none). A visit that answers
// true ends the walk. Nothing is visited in a module that is no image.
void ForEachImport(HMODULE module,
                   const std::function<bool(const char* library, IMAGE_THUNK_DATA* addresses,
                                            const IMAGE_THUNK_DATA* names)>& visit);

// Points one entry of an import address table at replacement; false when its page cannot be
// written.
bool PointImportAt(IMAGE_THUNK_DATA* entry, void* replacement);

// Points the module's import of function from dll (matched without regard to case) at
// replacement; the import's previous target comes back in original. False when the module
// does not import the function by name.
bool ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement, void** original);
