// The open and save dialogs as the read and write roads call them; a Cancel of a dialog
// throws -128 without a message. Whether writes leave out extra channels is the save dialog's switch
// (`DropExtraChannels` in SaveDialog.h).
#pragma once

#include <cstdint>

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/entry/FormatState.h"
#include "plugin/format/scripting/ReadRequest.h"

namespace ov::format {

// The open dialog on the request and what the file holds; may change the request and set
// the source's save-scripting-parameters flag.
void RunReadDialog(ReadRequest* request, SourceInfo* source, const FormatState& state);
// The save dialog on the encode method and the state's save-dialog word.
void RunSaveDialog(ModeKey* encodeMethod, std::int32_t* saveDialogWord);

bool DropExtraChannels();
void SetDropExtraChannels(bool drop);

}  // namespace ov::format
