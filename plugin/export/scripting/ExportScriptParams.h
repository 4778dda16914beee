// The scripting parameters of an export: the folder of the output file ('ovPS', a string),
// the graphics mode ('ovPE', enumeration 'ovPe') and, in web mode only, the web scale
// ('ovPA', an integer), read at Start and written at Finish through the host's descriptor
// procedures.
#pragma once

#include <cstdint>

#include "platform/hostapi/HostApi.h"
#include "plugin/export/entry/ExportParameters.h"
#include "plugin/export/ui/ExportUi.h"

namespace ov::fractal {

constexpr const char* kScriptCaption = "Error";
constexpr const char* kUnexpectedKeyText = "Unexpected key value in ReadParams.";
constexpr const char* kInvalidValueText = "Invalid value in ReadParams.";

// Sets the show-dialog flag from the play information, then reads the recorded values. A
// key of its own with a value a replay cannot use (a web scale outside 0 to 99, a mode that
// is neither pro nor web, a value of the wrong type) gets a box each, and then none of the
// values is taken: 1. Other keys get a box each and are skipped. 0 otherwise, also when the
// host offers no descriptor procedures or nothing to read. The host's descriptor is disposed
// of once read.
std::int16_t ReadParams(ExportParameters& block, HostDescriptorParameters* params, const HostHandleProcs* handles,
                        ExportUi& ui);

// Records folder, mode and (web mode only) scale as the new descriptor.
void WriteParams(ExportParameters& block, HostDescriptorParameters* params, const HostHandleProcs* handles);

}  // namespace ov::fractal
