/*
 * Helpers shared by the plug-in's dialogs. They find the host's window from the current format
 * record, centre dialogs over an owner or the screen, and keep a button font on the dialog as a
 * window property until it is destroyed. They also load strings and dialog templates from the
 * resource library and turn a dialog's answer into a return or a throw. CommonDialogMessage
 * handles the painting and the destroy clean-up that the self-drawn dialogs share.
 */
#include "plugin/format/dialogs/DialogSupport.h"

#include <vector>

#include "platform/hostapi/HostApi.h"
#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/CException.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"

namespace ov::format {

HWND HostWindow() {
  const HostFormatRecord* record = CurrentFormatRecord();
  // Null when there is no current record or when the record carries no platform data.
  if (record == nullptr || record->platformData == nullptr) return nullptr;
  return reinterpret_cast<HWND>(static_cast<const HostPlatformData*>(record->platformData)->hwnd);
}

RECT CentringArea(HWND owner) {
  RECT area;
  // Also falls back to the screen when GetClientRect fails on the owner.
  if (owner == nullptr || !GetClientRect(owner, &area))
    SetRect(&area, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return area;
}

void PlaceDialogOver(HWND dialog, HWND owner, int clientWidth, int clientHeight) {
  // Adds the frame: with an edge of 2 and a caption of 19, a 400 by 300 client area gives a 404 by
  // 323 window.
  const int width = clientWidth + 2 * GetSystemMetrics(SM_CXEDGE);
  const int height = clientHeight + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYEDGE);
  RECT placed;
  CenterWindowOver(dialog, owner, &placed, CentringArea(owner), width, height);
}

namespace {
// The window property that holds the font, so that ReleaseButtonFont finds it on the same dialog.
constexpr const char* kButtonFontProperty = "OvButtonFont";
}  // namespace

HFONT AttachButtonFont(HWND dialog) {
  HDC dc = GetDC(dialog);
  if (dc == nullptr) return nullptr;
  HFONT font = CreateDialogFont(dc, "MS Sans Serif", 100, 100, 0);
  // The device context is needed only while the font is made.
  ReleaseDC(dialog, dc);
  // A font that cannot be attached would never be released, so it is deleted and null is returned.
  if (font != nullptr && !SetPropA(dialog, kButtonFontProperty, font)) {
    DeleteObject(font);
    return nullptr;
  }
  return font;
}

void ReleaseButtonFont(HWND dialog) {
  // RemovePropA returns null when no font was attached, so a second call or a dialog without one
  // deletes nothing.
  if (HANDLE font = RemovePropA(dialog, kButtonFontProperty)) DeleteObject(font);
}

HWND CreatePushButton(HWND dialog, HFONT font, const char* text, int x, int y, int width, int height, int id,
                      bool isDefault) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  // A child window's id goes in the menu parameter; the button belongs to the plug-in's module.
  HWND button = CreateWindowExA(0, "BUTTON", text, style, x, y, width, height, dialog,
                                reinterpret_cast<HMENU>(INT_PTR{id}), OwnModule(), nullptr);
  // The font stays owned by the dialog's property; TRUE redraws the button in it.
  if (button != nullptr && font != nullptr) SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return button;
}

std::string LibraryString(int id, int maxLength) {
  if (ResourceLibrary() == nullptr || maxLength <= 0) return {};
  // One more element than maxLength, because LoadStringA counts the terminator in its buffer size.
  std::vector<char> text(std::size_t(maxLength) + 1, '\0');
  const int n = LoadStringA(ResourceLibrary(), UINT(id), text.data(), maxLength + 1);
  // A missing string makes LoadStringA return 0, which gives an empty string.
  return std::string(text.data(), n > 0 ? std::size_t(n) : 0);
}

INT_PTR RunLibraryDialog(const char* name, HWND owner, DLGPROC procedure, LPARAM parameter) {
  // No size is asked for, because the template is used in place.
  const void* dialogTemplate = LoadLibraryResource(name, MAKEINTRESOURCEA(5) /* RT_DIALOG */, nullptr);
  if (dialogTemplate == nullptr) return -1;
  // parameter reaches the procedure as WM_INITDIALOG's lParam.
  return DialogBoxIndirectParamA(OwnModule(), static_cast<LPCDLGTEMPLATEA>(dialogTemplate), owner, procedure,
                                 parameter);
}

void TakeDialogAnswer(INT_PTR answer, const char* unit, std::int32_t cancelLine, std::int32_t failLine) {
  if (answer == kDialogAccepted) return;
  // FailSilently throws, so the code below runs only for an answer that is neither accepted nor
  // cancelled.
  if (answer == kDialogCancelled) FailSilently(kUserCancel, unit, cancelLine);
  // A failure the guarded procedure stored takes precedence; a copy is thrown and the stored one
  // is freed with the pointer.
  if (std::unique_ptr<CException> failure = TakeProcedureFailure()) throw CException(*failure);
  Fail(kInstallation, unit, failLine);
}

bool CommonDialogMessage(HWND dialog, UINT message, WPARAM wParam, const std::function<void(HDC)>& draw,
                         DibResource* pictures, int pictureCount) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(dialog, &paint);
      // A null context from BeginPaint draws nothing, but EndPaint still runs.
      if (dc != nullptr && draw) draw(dc);
      EndPaint(dialog, &paint);
      return true;
    }
    case WM_ERASEBKGND:
      // wParam is the device context to erase; true stops default erasing from painting over the
      // face.
      if (wParam != 0 && draw) draw(reinterpret_cast<HDC>(wParam));
      return true;
    case WM_DESTROY:
      ReleaseButtonFont(dialog);
      // Releases the palettes the pictures hold and resets their records; the array itself stays
      // with its owner.
      for (int i = 0; i < pictureCount; ++i) ReleaseDibResource(&pictures[i]);
      return true;
    default:
      return false;
  }
}

}  // namespace ov::format
