// OvLink's dialog (template 102): during its start it opens the home page and ends, so it is
// never seen. Plain Win32 under the names the program has always had.
#pragma once

#include <windows.h>

namespace ov::weblink {

constexpr int kOvLinkDialog = 102;
constexpr int kOvLinkIcon = 128;

class OvLinkDlg {
 public:
  // The dialog of the given module's template 102, with its icon 128; no owner by default.
  explicit OvLinkDlg(HINSTANCE resources, HWND parent = nullptr);
  // Runs the dialog; IDOK once the page has been asked for, -1 when it could not be made.
  INT_PTR DoModal();
  HWND window() const { return window_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog();
  // Draws the icon while minimised; false leaves painting to the dialog's default.
  bool OnPaint();
  HICON OnQueryDragIcon() const { return icon_; }

  HINSTANCE resources_;
  HWND parent_;
  HWND window_ = nullptr;
  HICON icon_;
  bool ended_ = false;
};

}  // namespace ov::weblink
