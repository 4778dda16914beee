// fxenc32, loaded by full path from the plug-in's own folder and bound by ordinal (never by
// bare name: a library of that name in the current folder or on the search path must not
// be loaded into the host). Once bound it stays loaded. Windows only.
#pragma once

#include "plugin/export/compress/CompressorApi.h"

namespace ov::fractal {

constexpr const wchar_t* kCompressorLibraryFile = L"fxenc32.dll";

// The bound functions, or null when the library or one of its ordinals is missing (the next
// call tries again).
const CompressorApi* LoadCompressor();

}  // namespace ov::fractal
