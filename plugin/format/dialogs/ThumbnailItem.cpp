#include "plugin/format/dialogs/ThumbnailItem.h"

#include "plugin/format/dialogs/controls/ControlClasses.h"

namespace ov::format {

// Placeholder until the preview is built: an empty window that answers like one.
void RegisterThumbnailItem() {
  static bool registered = false;
  RegisterControlClass(&registered, kThumbnailItemClass, DefWindowProcA);
}

HWND CreateThumbnailItem(HWND parent, int x, int y, int width, int height, int id, ReadDialogRecord*) {
  return CreateControlWindow(WS_EX_TRANSPARENT, kThumbnailItemClass, "", WS_CHILD | WS_VISIBLE, x, y, width, height,
                             parent, id);
}

}  // namespace ov::format
