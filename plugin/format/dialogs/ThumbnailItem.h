// The open dialog's crop preview, a window of its own class "Thumbnail Item": the file decoded
// once at preview size, the part outside the crop tinted, the crop's edges and the crop itself
// dragged with the mouse. One preview at a time. Windows only.
//
// The dialog and the preview talk through messages: the dialog sets an edge of the preview's
// crop after a crop field changed (kPreviewSetCropEdge); the preview tells the dialog after a
// drag changed the record's crop (a command from the preview's id with kPreviewCropDragged),
// and the dialog then rewrites its crop and scale fields.
#pragma once

#include <windows.h>

#include <cstdint>

#include "plugin/format/dialogs/ReadDialogLogic.h"

namespace ov::format {

constexpr const char* kThumbnailItemClass = "Thumbnail Item";

// wParam: the edge (PreviewEdge); lParam: the record's new value for it, in image pixels. The
// preview sets that edge to the value times its scale, truncated, and redraws.
constexpr UINT kPreviewSetCropEdge = WM_APP + 0x121;
enum PreviewEdge : int { kPreviewLeft = 0, kPreviewTop = 1, kPreviewRight = 2, kPreviewBottom = 3 };

// Notification code of the command the preview sends its parent after a drag step changed
// the record's crop.
constexpr int kPreviewCropDragged = 1;

// Registers the class on the plug-in's module; registering again has no effect.
void RegisterThumbnailItem();
// A visible transparent child; the preview decodes the record's source while it is created.
// Null when the window cannot be made (an undecodable file still gives a window, empty).
HWND CreateThumbnailItem(HWND parent, int x, int y, int width, int height, int id, ReadDialogRecord* record);

}  // namespace ov::format
