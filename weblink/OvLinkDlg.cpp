#include "weblink/OvLinkDlg.h"

#include "OvHomePage.h"
#include "weblink/HomePageCheck.h"
#include "weblink/ShellOpen.h"

namespace ov::weblink {

OvLinkDlg::OvLinkDlg(HINSTANCE resources, HWND parent)
    : resources_(resources), parent_(parent), icon_(LoadIconA(resources, MAKEINTRESOURCEA(kOvLinkIcon))) {}

INT_PTR OvLinkDlg::DoModal() {
  return DialogBoxParamA(resources_, MAKEINTRESOURCEA(kOvLinkDialog), parent_, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK OvLinkDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<OvLinkDlg*>(lParam);
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    self->window_ = dialog;
    return self->OnInitDialog();
  }
  auto* self = reinterpret_cast<OvLinkDlg*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_PAINT:
      return self->OnPaint() ? TRUE : FALSE;
    case WM_WINDOWPOSCHANGING:
      // Some systems show a visible template once its start is over even when it has ended
      // there: an ended dialog never shows itself.
      if (self->ended_) reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~UINT(SWP_SHOWWINDOW);
      return FALSE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(self->OnQueryDragIcon());
    case WM_COMMAND:
      // OK and Cancel, should the dialog ever stay.
      if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    case WM_NCDESTROY:
      self->window_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL OvLinkDlg::OnInitDialog() {
  SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  // The request is handed on and the dialog ends before it is first shown; a failure of the
  // shell ends the program all the same, without a word.
  OpenHomePage(OV_HOME_PAGE_URL);
  ended_ = true;
  EndDialog(window_, IDOK);
  return TRUE;
}

bool OvLinkDlg::OnPaint() {
  if (!IsIconic(window_)) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  SendMessageA(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(window_, &client);
  const IconPosition at = MinimisedIconPosition(client.right - client.left, client.bottom - client.top,
                                                GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  DrawIcon(dc, at.x, at.y, icon_);
  EndPaint(window_, &paint);
  return true;
}

}  // namespace ov::weblink
