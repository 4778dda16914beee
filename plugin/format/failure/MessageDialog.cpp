#include "plugin/format/failure/MessageDialog.h"

#include <cstdio>

#include "platform/hostapi/HostApi.h"
#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/StaticText.h"
#include "plugin/format/entry/BuildIdentity.h"
#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/entry/PluginGlobals.h"

namespace ov::format {

namespace {

constexpr int kTiledHeight = 155;
constexpr const char* kButtonFontProperty = "OvMessageFont";

HWND HostWindow() {
  const HostFormatRecord* record = CurrentFormatRecord();
  if (record == nullptr || record->platformData == nullptr) return nullptr;
  return reinterpret_cast<HWND>(static_cast<const HostPlatformData*>(record->platformData)->hwnd);
}

}  // namespace

void ShowInstallationFailure() noexcept {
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
  const void* dialogTemplate = LoadLibraryResource("MESSAGEDLG", MAKEINTRESOURCEA(5) /* RT_DIALOG */, nullptr);
  if (dialogTemplate == nullptr ||
      DialogBoxIndirectParamA(OwnModule(), static_cast<LPCDLGTEMPLATEA>(dialogTemplate), HostWindow(),
                              MessageDialogProc, reinterpret_cast<LPARAM>(text)) == -1) {
    // A damaged resource library must not swallow the failure.
    MessageBoxA(HostWindow(), text, "", MB_OK);
  }
}

INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      HWND owner = HostWindow();
      RECT area;
      if (owner == nullptr || !GetClientRect(owner, &area))
        SetRect(&area, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
      RECT placed;
      CenterWindowOver(dialog, owner, &placed, area, kMessageDialogWidth, kMessageDialogHeight);

      HWND ok = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 227, 150,
                                67, 25, dialog, reinterpret_cast<HMENU>(INT_PTR{kMessageOkId}), OwnModule(), nullptr);
      HDC dc = GetDC(dialog);
      HFONT font = CreateDialogFont(dc, "MS Sans Serif", 10, 10, 0);
      ReleaseDC(dialog, dc);
      if (ok != nullptr && font != nullptr) {
        SendMessageA(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        SetPropA(dialog, kButtonFontProperty, font);  // deleted with the dialog
      } else if (font != nullptr) {
        DeleteObject(font);
      }
      const char* text = reinterpret_cast<const char*>(lParam);
      CreateStaticText(dialog, text != nullptr ? text : "", 23, 25, 267, 143, 10, kMessageTextId, 0);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(dialog, &paint);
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
      if (HANDLE font = RemovePropA(dialog, kButtonFontProperty)) DeleteObject(font);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace ov::format
