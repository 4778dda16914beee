// OvLink's application: it runs its dialog once, without owner, and ends without a message loop.
#pragma once

#include <windows.h>

#include "weblink/OvLinkDlg.h"

namespace ov::weblink {

class OvLinkApp {
 public:
  explicit OvLinkApp(HINSTANCE instance) : instance_(instance) {}
  // Runs the dialog as the main window; always FALSE, so the program ends once it has run.
  BOOL InitInstance();
  // The dialog that ran last, while it runs.
  OvLinkDlg* mainWindow() const { return mainWindow_; }

 private:
  HINSTANCE instance_;
  OvLinkDlg* mainWindow_ = nullptr;
};

}  // namespace ov::weblink
