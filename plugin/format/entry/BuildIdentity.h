// What differs between the two builds of the plug-in ("Orvanta 2" and "Orvanta 2 FIF"):
// compiled once into each library.
#pragma once

#include <cstdint>

namespace ov::format {

// The file name under which the plug-in expects to be installed.
const char* OwnFileName();
// The line that a failed own-module lookup reports.
std::int32_t OwnModuleLookupLine();

}  // namespace ov::format
