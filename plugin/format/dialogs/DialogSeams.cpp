/*
 * Forwards the roads' save-dialog call to the save dialog, passing the encode method as a
 * four-character code.
 */
#include "plugin/format/dialogs/DialogSeams.h"

#include "plugin/format/dialogs/SaveDialog.h"

namespace ov::format {

void RunSaveDialog(ModeKey* encodeMethod, std::int32_t* saveDialogWord) {
  RunSaveDialog(static_cast<HostFourCC*>(encodeMethod), *saveDialogWord);
}

}  // namespace ov::format
