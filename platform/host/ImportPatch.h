// Replaces a loaded module's imports, so the stand-in host can stand between a plug-in and
// the system: counting and capping its own memory, and setting its clock. Windows only.
#pragma once

#include <windows.h>

// Points the module's import of function from dll (matched without regard to case) at
// replacement; the import's previous target comes back in original. False when the module
// does not import the function by name.
bool ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement, void** original);
