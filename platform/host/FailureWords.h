// ovhost's own words for the plug-in's failures a user meets, said after the plug-in's own
// message (whose text is the plug-in's and stays as it is): what is wrong with the file, from
// the code and from what ovhost sees of the file itself; and what would help when an open
// runs out of memory. Free of Windows calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/OpenOptions.h"
#include "platform/host/SourceProbe.h"

namespace ov::host {

// The plug-in's result made a code again: a positive result is a failure the plug-in has
// already reported, its code negated.
inline std::int32_t PluginCode(std::int16_t result) { return result > 0 ? -std::int32_t(result) : result; }

// Whether the code says memory ran out: the host's, the codec's or fxdec32's.
bool IsMemoryCode(std::int32_t code);

// Why the plug-in could not open name, in words; empty when ovhost has nothing to add.
// tableFile names the custom colour table the open was given, empty when none.
std::string OpenFailureWords(std::int32_t code, const std::string& name, const SourceFacts& facts,
                             const std::string& tableFile = "");

// What would help an open that ran out of memory, from what was asked of a file of the given
// size: "a smaller size takes less; ...". Suggests --speed turbo only when it was not given,
// and says when the size enlarges one side many times that enlarging doubles both sides.
std::string MemoryHint(const OpenOptions& options, const SourceFacts& facts);

}  // namespace ov::host
