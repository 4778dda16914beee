// The unit-test program stands in for the plug-in's own module: it finds itself under its
// own file name, and ov2lib1 and fxdec32 are copied beside it.
#include "plugin/format/entry/BuildIdentity.h"

namespace ov::format {

#ifndef OV_TEST_PROGRAM_FILE
#define OV_TEST_PROGRAM_FILE "format_plugin_tests.exe"
#endif

const char* OwnFileName() { return OV_TEST_PROGRAM_FILE; }
std::int32_t OwnModuleLookupLine() { return 520; }

}  // namespace ov::format
