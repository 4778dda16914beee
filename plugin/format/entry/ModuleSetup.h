// The modules the plug-in works with besides itself: the resource library ov2lib1 and the
// FIF decoder fxdec32, both taken only from the plug-in's own folder, and the plug-in's own
// module found under its expected file name. Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "plugin/format/fif/FxdecLibrary.h"

namespace ov::format {

constexpr const wchar_t* kResourceLibraryFile = L"ov2lib1.dll";
constexpr const wchar_t* kDecoderLibraryFile = L"fxdec32.dll";

// The folder that holds the plug-in's file, with a trailing backslash; empty if unknown.
std::wstring PluginFolder();

// Loads ov2lib1 (as an image-resource data file: none of its code runs) and fxdec32, each by
// full path from the plug-in's folder, unless already loaded; both stay loaded. On a failure
// reports -8507 and throws.
void LoadSupportLibraries();
// Looks the plug-in's own module up by its expected file name (the installation check); not
// found: reports -8507 and throws.
void FindOwnModule();

HMODULE ResourceLibrary();  // null until loaded
HMODULE OwnModule();        // null until found
const FxdecLibrary& Decoder();

// A resource of ov2lib1 (null when the library or the resource is missing).
const void* LoadLibraryResource(const char* name, const char* type, DWORD* size);

}  // namespace ov::format
