// The open and save dialogs as the read and write roads call them. Until the dialogs are
// built, each accepts the request as it stands; a Cancel of a dialog throws -128 without a
// message.
#pragma once

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/entry/FormatState.h"
#include "plugin/format/scripting/ReadRequest.h"

namespace ov::format {

// The open dialog on the request and what the file holds; may change the request and set
// the source's save-scripting-parameters flag.
void RunReadDialog(ReadRequest* request, SourceInfo* source, const FormatState& state);
// The save dialog on the encode method and the state's save-dialog word.
void RunSaveDialog(ModeKey* encodeMethod, std::int32_t* saveDialogWord);

// Set by the save dialog: writes keep only the colour planes. Stays set for the life of the
// plug-in.
bool DropExtraChannels();
void SetDropExtraChannels(bool drop);

}  // namespace ov::format
