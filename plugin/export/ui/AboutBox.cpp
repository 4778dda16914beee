#include "plugin/export/ui/AboutBox.h"

#include "platform/hostapi/DialogCentering.h"
#include "plugin/export/ui/Pictures.h"

namespace ov::fractal {

namespace {

bool OwnerDrawn(HWND control) {
  return control != nullptr && (GetWindowLongPtrA(control, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
}

// The control that shows the picture: 2 where the template draws it there, else 1033.
int PictureControl(HWND dialog) {
  return OwnerDrawn(GetDlgItem(dialog, kAboutPictureControl)) ? kAboutPictureControl : kAboutDialogPictureControl;
}

// Each open box keeps its own picture.
HBITMAP Picture(HWND dialog) { return reinterpret_cast<HBITMAP>(GetWindowLongPtrA(dialog, DWLP_USER)); }

}  // namespace

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      HBITMAP picture = LoadPicture(kAboutBitmap);
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(picture));
      const SIZE size = PictureSize(picture);
      SetWindowPos(GetDlgItem(dialog, PictureControl(dialog)), nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      // The picture and the dialog's frame, nothing more.
      const int width = size.cx + 2 * GetSystemMetrics(SM_CXDLGFRAME) + 2 * GetSystemMetrics(SM_CXBORDER);
      const int height = size.cy + 2 * GetSystemMetrics(SM_CYDLGFRAME) + 2 * GetSystemMetrics(SM_CYBORDER);
      SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      KitCenterDialog(dialog);
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->itemID == UINT(-1)) return TRUE;
      if (int(item->CtlID) == PictureControl(dialog)) {
        DrawPicture(item->hDC, item->rcItem.left, item->rcItem.top, Picture(dialog));
        return TRUE;
      }
      // Nothing else of the box is drawn by its owner.
      EndDialog(dialog, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      // A click on the picture, or Escape (the command of control 2).
      const int id = LOWORD(wParam);
      if (id == kAboutPictureControl || id == PictureControl(dialog)) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY: {
      HBITMAP picture = Picture(dialog);
      if (picture != nullptr) DeleteObject(picture);
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void ShowHostAboutBox(HWND owner) {
  DialogBoxParamA(ExportModuleHandle(), kAboutHostTemplate, owner, AboutDialogProc, 0);
}

void ShowAboutDialog(HWND owner) {
  DialogBoxParamA(ExportModuleHandle(), kAboutDialogTemplate, owner, AboutDialogProc, 0);
}

}  // namespace ov::fractal
