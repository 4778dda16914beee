// The colour tables of an indexed read that come from outside the file: the system colour
// table of ov2lib1 and a custom palette file. Shared by the native and FIF roads. Windows
// only.
#pragma once

#include <cstdint>

#include "platform/hostapi/HostApi.h"

namespace ov::format {

constexpr int kPaletteFileBytes = 768;  // 256 red, green, blue triples

// The first 768 bytes of the palette file named by the length-prefixed path, opened for
// reading only. A shorter file gives its whole colours, and the entries past them repeat
// its last one. A file that cannot be opened or read, or that holds no whole colour (fewer
// than 3 bytes), fails as -30501.
void ReadPaletteFile(const HostFileSpec& file, std::uint8_t triples[kPaletteFileBytes]);
// The same, spread over the host's three tables.
void LoadPaletteFile(const HostFileSpec& file, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);
// The system colour table into the host's three tables; a missing table fails as -8507.
void LoadSystemPalette(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);

// A replayed palette alias (a handle holding a NUL-terminated path) as a host file
// record (HostFileSpec); a path of more than 255 characters, or none, fails as -30501.
void FileSpecFromAlias(HostHandle alias, HostFileSpec* file);

}  // namespace ov::format
