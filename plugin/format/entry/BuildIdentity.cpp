/*
 * Picks, at compile time, the file name and lookup-failure line: OV_FIF_BUILD selects the FIF
 * pair, other builds the plain one.
 */
#include "plugin/format/entry/BuildIdentity.h"

namespace ov::format {

#if defined(OV_FIF_BUILD)
const char* OwnFileName() { return "Orvanta 2 FIF.8bi"; }
std::int32_t OwnModuleLookupLine() { return 517; }
#else
const char* OwnFileName() { return "Orvanta 2.8bi"; }
std::int32_t OwnModuleLookupLine() { return 520; }
#endif

}  // namespace ov::format
