#include "plugin/export/progress/AbortDialog.h"

#include <initializer_list>

#include "platform/hostapi/DialogCentering.h"
#include "plugin/export/progress/ProgressBar.h"
#include "plugin/export/ui/Pictures.h"

namespace ov::fractal {

namespace {

struct AbortState {
  HWND dialog = nullptr;
  volatile LONG cancel = 0;
  // The percentage drawn last; kept from run to run, so that a run whose first report is
  // the previous run's last percentage does not draw it again.
  std::int32_t lastPercent = 0;
  HBITMAP background = nullptr, cancelUp = nullptr, cancelDown = nullptr;
  HBRUSH backgroundBrush = nullptr, barBrush = nullptr;
  // When the window's messages were last taken (performance counter ticks); 0 before the
  // run's first report, so that one always takes them.
  LONGLONG lastPump = 0;
};

AbortState g_abort;

// Taking the window's messages costs a round trip to the window system, which on every one
// of a thousand reports slowed the compression by a quarter or more (measured under Wine); a
// report that draws nothing takes them only once this much time has passed, soon enough for
// Cancel to answer a person at once.
constexpr LONGLONG kPumpIntervalMs = 10;

bool PumpDue(bool drawing) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  const LONGLONG elapsed = now.QuadPart - g_abort.lastPump;
  if (!drawing && g_abort.lastPump != 0 && elapsed * 1000 < kPumpIntervalMs * frequency.QuadPart) return false;
  g_abort.lastPump = now.QuadPart;
  return true;
}

void Place(HWND dialog, int id, int x, int y, int width, int height) {
  SetWindowPos(GetDlgItem(dialog, id), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ReleasePictures() {
  for (HBITMAP* b : {&g_abort.background, &g_abort.cancelUp, &g_abort.cancelDown}) {
    if (*b != nullptr) DeleteObject(*b);
    *b = nullptr;
  }
  for (HBRUSH* b : {&g_abort.backgroundBrush, &g_abort.barBrush}) {
    if (*b != nullptr) DeleteObject(*b);
    *b = nullptr;
  }
}

INT_PTR CALLBACK AbortDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetFocus(GetDlgItem(dialog, kAbortCancelControl));
      g_abort.cancel = 0;
      ReleasePictures();
      g_abort.background = LoadPicture(kAbortBackgroundBitmap);
      g_abort.cancelUp = LoadPicture(kAbortCancelUpBitmap);
      g_abort.cancelDown = LoadPicture(kAbortCancelDownBitmap);
      const SIZE size = PictureSize(g_abort.background);
      SetWindowPos(dialog, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
      Place(dialog, kAbortBackgroundControl, 0, 0, size.cx, size.cy);
      Place(dialog, kAbortCancelControl, 286, 39, 62, 14);
      g_abort.backgroundBrush = CreateSolidBrush(kAbortBackgroundColour);
      g_abort.barBrush = CreateSolidBrush(kAbortBarColour);
      Place(dialog, kAbortPercentControl, 35, 39, 60, 14);
      SetDlgItemTextA(dialog, kAbortPercentControl, "");
      ShowWindow(GetDlgItem(dialog, kAbortPercentControl), SW_SHOW);
      KitCenterDialog(dialog);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(dialog, &paint);
      EndPaint(dialog, &paint);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, kAbortBackgroundColour);
      SetTextColor(dc, kAbortBarColour);
      return reinterpret_cast<INT_PTR>(g_abort.backgroundBrush);
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID == kAbortBackgroundControl) {
        DrawPicture(item->hDC, item->rcItem.left, item->rcItem.top, g_abort.background);
      } else if (item->CtlID == kAbortCancelControl) {
        DrawPicture(item->hDC, item->rcItem.left, item->rcItem.top,
                    (item->itemState & ODS_SELECTED) != 0 ? g_abort.cancelDown : g_abort.cancelUp);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kAbortCancelControl) {
        // Hides the window; the run's cleanup destroys it.
        EndDialog(dialog, 1);
        g_abort.cancel = 1;
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      ReleasePictures();
      if (g_abort.dialog == dialog) g_abort.dialog = nullptr;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

HWND CreateAbortDialog(HWND owner) {
  g_abort.cancel = 0;
  g_abort.lastPump = 0;
  g_abort.dialog = CreateDialogParamA(ExportModuleHandle(), kAbortDialogTemplate, owner, AbortDialogProc, 0);
  return g_abort.dialog;
}

void ShowAbortDialog(HWND dialog) {
  if (dialog == nullptr) return;
  ShowWindow(dialog, SW_SHOWNORMAL);
  UpdateWindow(dialog);
}

void CloseAbortDialog(HWND dialog) {
  if (dialog != nullptr) DestroyWindow(dialog);
}

std::int16_t FXENC_CALL CompressProgressCallback(std::int32_t, std::int32_t percent) {
  HWND dialog = g_abort.dialog;
  MSG message;
  const bool pump = PumpDue(percent != g_abort.lastPercent);
  while (pump && g_abort.cancel == 0 && dialog != nullptr && PeekMessageA(&message, dialog, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Not ours to take: the host's loop must still see it.
      PostQuitMessage(int(message.wParam));
      break;
    }
    if (!IsDialogMessageA(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    dialog = g_abort.dialog;
  }
  if (percent != g_abort.lastPercent) {
    g_abort.lastPercent = percent;
    if (dialog != nullptr) {
      const BarRect fill = ProgressBarFill(percent);
      const RECT area{fill.left, fill.top, fill.right, fill.bottom};
      HDC dc = GetDC(dialog);
      if (dc != nullptr) {
        if (g_abort.barBrush != nullptr) FillRect(dc, &area, g_abort.barBrush);
        ReleaseDC(dialog, dc);
      }
      char text[16];
      PercentText(percent, text);
      SetDlgItemTextA(dialog, kAbortPercentControl, text);
    }
  }
  return g_abort.cancel != 0 ? std::int16_t(FXENC_CANCELLED) : std::int16_t(0);
}

}  // namespace ov::fractal
