/*
 * Runs one modal dialog, held in mainWindow_ only while it runs.
 */
#include "weblink/OvLinkApp.h"

namespace ov::weblink {

BOOL OvLinkApp::InitInstance() {
  OvLinkDlg dialog(instance_);
  mainWindow_ = &dialog;
  dialog.DoModal();
  mainWindow_ = nullptr;
  return FALSE;
}

}  // namespace ov::weblink
