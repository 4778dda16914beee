/*
 * ShowMessageDialog runs the resource library's dialog template with the text as its init
 * parameter. It falls back to a plain message box when the own module is unknown or the dialog
 * does not run. MessageDialogProc routes each message through GuardDialogProcedure to
 * MessageDialogMessage, which places and fills the dialog on creation and tiles its background.
 * ShowInstallationFailure uses plain boxes only.
 */
#include "plugin/format/failure/MessageDialog.h"

#include <cstdio>

#include "plugin/format/dialogs/DialogSupport.h"
#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/controls/StaticText.h"
#include "plugin/format/entry/BuildIdentity.h"
#include "plugin/format/entry/ModuleSetup.h"

namespace ov::format {

namespace {

constexpr int kTiledHeight = 155;

LRESULT MessageDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

void ShowInstallationFailure() noexcept {
  // With both libraries loaded, the failing piece is the own module, which is looked up by file
  // name, so the box asks for that name.
  if (ResourceLibrary() != nullptr && Decoder().Loaded()) {
    char text[128];
    std::snprintf(text, sizeof text, "Please ensure the file name is %s", OwnFileName());
    MessageBoxA(nullptr, text, "", MB_OK);
  } else {
    MessageBoxA(nullptr, "Missing DLL - Please Re-Install Orvanta.", "Plug-In Error", MB_OK);
  }
}

void ShowMessageDialog(const char* text) noexcept {
  // The dialog needs the own module; before it is known a plain box carries the text, so a
  // failure such as running out of memory at the first call is not shown as a missing library.
  if (OwnModule() == nullptr) {
    MessageBoxA(nullptr, text, "", MB_OK);
    return;
  }
  // The text pointer travels as the init parameter and is read back from lParam in WM_INITDIALOG.
  // A result of -1 sends the text to a plain box instead.
  if (RunLibraryDialog("MESSAGEDLG", HostWindow(), MessageDialogProc, reinterpret_cast<LPARAM>(text)) == -1) {
    // A damaged resource library must not swallow the failure.
    MessageBoxA(HostWindow(), text, "", MB_OK);
  }
}

INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardDialogProcedure(MessageDialogMessage, dialog, message, wParam, lParam);
}

namespace {

LRESULT MessageDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      HWND owner = HostWindow();
      RECT placed;
      CenterWindowOver(dialog, owner, &placed, CentringArea(owner), kMessageDialogWidth, kMessageDialogHeight);

      CreatePushButton(dialog, AttachButtonFont(dialog), "OK", 227, 150, 67, 25, kMessageOkId, true);
      const char* text = reinterpret_cast<const char*>(lParam);
      CreateStaticText(dialog, text != nullptr ? text : "", 23, 25, 267, 143, 10, kMessageTextId, 0);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(dialog, &paint);
      // Paint and erase tile the same area, the dialog's width by kTiledHeight, so the background
      // looks alike whichever message draws it.
      TileDialogBackground(dc, kMessageDialogWidth, kTiledHeight);
      EndPaint(dialog, &paint);
      return TRUE;
    }
    case WM_ERASEBKGND:
      TileDialogBackground(reinterpret_cast<HDC>(wParam), kMessageDialogWidth, kTiledHeight);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == kMessageOkId) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      ReleaseButtonFont(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

}  // namespace ov::format
