// Utility routines that both plug-ins build on: whether the host offers a procedure suite,
// and opening and closing descriptors. Free of Windows calls, so they build and test on
// every platform; the Windows-only kit routines are in HandleEmulation.h and
// DialogCentering.h.
#pragma once

#include "platform/hostapi/HostApi.h"

// A suite counts as offered when it is there, of at least the version this suite is written
// against, with at least as many routines, and none of them null.
bool KitBufferProcsAvailable(const HostBufferProcs* procs);
// What a plug-in tells the user when the buffer procedures it needs are missing.
constexpr const char* kKitBufferProcsMissingText = "The editor does not offer the buffer procedures this plug-in needs.";
bool KitHandleProcsAvailable(const HostHandleProcs* procs);
bool KitAdvanceStateAvailable(HostAdvanceStateProc proc);
// Descriptor parameters of version 0 with complete read and write suites.
bool KitDescriptorParamsAvailable(const HostDescriptorParameters* params);

// True when the play information asks to show the dialog.
bool KitShouldShowDialog(const HostDescriptorParameters* params);

// The reader of the host's descriptor (null when there is nothing to read); keys lists the
// keys the reader must find, ended by 0, or is null.
HostReadToken KitOpenReadDescriptor(HostDescriptorParameters* params, const HostFourCC* keys);
// Closes the reader, disposes of the host's descriptor and clears both.
HostErr KitCloseReadDescriptor(HostDescriptorParameters* params, const HostHandleProcs* handles,
                               HostReadToken* token);

HostWriteToken KitOpenWriteDescriptor(HostDescriptorParameters* params);
// Disposes of the previous descriptor, closes the writer, stores the new descriptor in the
// parameters, sets the record information to 0 and clears the token.
HostErr KitCloseWriteDescriptor(HostDescriptorParameters* params, const HostHandleProcs* handles,
                                HostWriteToken* token);
