// The seams of a plug-in's file calls (see KernelSeams.h): every call that makes, moves,
// copies, replaces or removes a file passes the gate every output passes (see
// platform/imagefile/OutputFile.h) or is refused. A new file the plug-in makes is an output on
// its way, whose temporary file the gate makes; its move to a name puts it in place, its
// removal abandons it; writing a file in place, copying, linking and folders are refused, in
// words naming the files as the user knows them. The kernel's calls and the C runtime's alike,
// in ANSI and wide forms; an open that only reads passes. Windows only.
#pragma once

#include <vector>

#include "platform/host/KernelSeams.h"
#include "platform/host/SeamList.h"

namespace ov::host {

const std::vector<Seam>& FileCallSeams();
// The file faults asked for and what the calls met (see KernelSeams::Files).
FileFaults& FileCallFaults();
void SetFileCallNames(PluginFileName name);
// The files the plug-in made and left on their way are abandoned.
void AbandonFilesMade();
// That, and the faults cleared.
void ResetFileCalls();

}  // namespace ov::host
