/*
 * Runs the crop preview control, with one PreviewState per window. The state is made on WM_CREATE
 * from the ReadDialogRecord passed as the creation parameter and freed on WM_DESTROY. At creation
 * the record's source is fitted to the window by FitThumbnailRect and decoded once; each paint
 * then refreshes the working buffer, tints it outside the crop and draws it. Presses start a drag
 * through PressPreviewCrop, and moves set the cursor and let DragPreviewCrop move the geometry's
 * and the record's crop together. The parent hears of every change to the record, and every
 * message passes through GuardWindowProcedure.
 */
#include "plugin/format/dialogs/ThumbnailItem.h"

#include <cmath>
#include <exception>
#include <new>

#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/ThumbnailDecode.h"
#include "plugin/format/dialogs/controls/ControlClasses.h"
#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/failure/ExceptionResult.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/host/PIUtil.h"

namespace ov::format {

namespace {

bool g_registered = false;

struct PreviewState {
  ReadDialogRecord* record = nullptr;
  PreviewGeometry geometry{};
  PreviewDrag drag{};
  Thumbnail thumbnail{};
};

PreviewState* StateOf(HWND window) { return reinterpret_cast<PreviewState*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// A failure inside the preview leaves it empty: the decoders and host wrappers have told the
// user already, anything else is told here, and nothing unwinds into the system's dispatch.
void ReportUnreported() noexcept {
  // A report code of 0 marks a failure that was reported already, so nothing is shown twice.
  const ExceptionOutcome outcome = OutcomeOf(std::current_exception());
  if (outcome.report != 0) ReportFailure(outcome.report);
}

void SetCursorTo(LPCSTR cursor) { SetCursor(LoadCursorA(nullptr, cursor)); }

bool CropIsWhole(const ReadDialogRecord& r) {
  return r.cropLeft == 0 && r.cropTop == 0 && r.cropRight == r.source->storedWidth &&
         r.cropBottom == r.source->storedHeight;
}

// Image pixels to preview pixels as the fit computes them, so that a crop reset to the whole
// image lands on the preview's own edges.
std::int32_t ToPreview(double scale, std::int32_t value) { return std::int32_t(std::trunc(value * scale + 1e-9)); }

void Create(HWND window, const CREATESTRUCTA& create) {
  // The state is stored before the record is checked, so a preview without a source still has one
  // for later messages and WM_DESTROY to find.
  auto* state = new PreviewState;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  state->record = static_cast<ReadDialogRecord*>(create.lpCreateParams);
  if (state->record == nullptr || state->record->source == nullptr) return;
  state->geometry = FitThumbnailRect(create.cx, create.cy, *state->record);
  try {
    // On failure BuildThumbnail has already emptied the thumbnail, so the window lives on and
    // paints just its frame.
    BuildThumbnail(*state->record->source, state->geometry.width, state->geometry.height, &state->thumbnail);
  } catch (...) {
    ReportUnreported();
  }
}

void Paint(HWND window, PreviewState* state) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  DrawSunkenFrame(dc, 0, 0, client.right - 1, client.bottom - 1);
  // Fresh pixels are needed each time because TintOutsideCrop changes the buffer in place, and the
  // crop may have moved since the last paint.
  if (state != nullptr && RefreshWorkingBuffer(&state->thumbnail)) {
    const PreviewGeometry& g = state->geometry;
    HostPixelMap& display = state->thumbnail.display;
    TintOutsideCrop(static_cast<std::uint8_t*>(display.baseAddr), g.width, g.height, g.crop);
    try {
      // The picture is placed at the fit's margins plus kPreviewInset, the same shift that Press
      // and Move subtract.
      DisplayPixels(&display, &display.bounds, g.offsetTop + kPreviewInset, g.offsetLeft + kPreviewInset, dc);
    } catch (...) {
      // Once is enough: a host that cannot draw the picture gets an empty frame from now on.
      ReportUnreported();
      FreeThumbnail(&state->thumbnail);
    }
  }
  EndPaint(window, &paint);
}

// True when the press is to reach the default procedure: not a press inside a whole crop.
bool Press(HWND window, PreviewState* state, int x, int y) {
  if (state->record == nullptr || state->record->source == nullptr) return true;
  const PreviewGeometry& g = state->geometry;
  const std::int32_t px = x - g.offsetLeft - kPreviewInset, py = y - g.offsetTop - kPreviewInset;
  if (PressPreviewCrop(g, *state->record, px, py, &state->drag)) {
    SetCapture(window);
    return true;
  }
  const PreviewRect& c = g.crop;
  const std::int32_t t = kPreviewInset;
  // This is strictly inside the crop by more than the inset. When the crop covers the whole image,
  // a press here is swallowed and 0 goes back to the system.
  const bool inside = c.left + t < px && px < c.right - t && c.top + t < py && py < c.bottom - t;
  return !(inside && CropIsWhole(*state->record));
}

void Move(HWND window, PreviewState* state, WPARAM keys, int x, int y) {
  RECT client;
  GetClientRect(window, &client);
  // Capture is dropped as soon as the pointer is back over the client area, so it only serves
  // moves outside the window. A move over the window with the left button up ends any drag.
  if (x >= 0 && y >= 0 && x < client.right && y < client.bottom) {
    if (GetCapture() == window) ReleaseCapture();
    if ((keys & MK_LBUTTON) == 0) state->drag = PreviewDrag{};
  }
  if (state->record == nullptr || state->record->source == nullptr) return;
  ReadDialogRecord& record = *state->record;
  PreviewGeometry& g = state->geometry;
  const std::int32_t px = x - g.offsetLeft - kPreviewInset, py = y - g.offsetTop - kPreviewInset;
  const std::int32_t t = kPreviewInset;

  // Codes 1, 2, 4 and 8 pick straight cursors and 5, 10, 6 and 9 pick diagonal ones; any other
  // code is over no edge.
  switch (PreviewHoverCode(g.crop, px, py)) {
    case 1: case 2: SetCursorTo(IDC_SIZEWE); break;
    case 4: case 8: SetCursorTo(IDC_SIZENS); break;
    case 5: case 10: SetCursorTo(IDC_SIZENWSE); break;
    case 6: case 9: SetCursorTo(IDC_SIZENESW); break;
    default:
      // With the crop on the whole image there is nothing to move, so the arrow shows and the drag
      // step is skipped.
      if (CropIsWhole(record)) {
        SetCursorTo(IDC_ARROW);
        return;
      }
      const PreviewRect& c = g.crop;
      const bool inside = c.left + t <= px && px <= c.right - t && c.top + t <= py && py <= c.bottom - t;
      SetCursorTo(inside ? IDC_SIZEALL : IDC_ARROW);
      break;
  }

  const PreviewDrag& d = state->drag;
  const PreviewRect before = g.crop;
  // The record's crop before the step, in image pixels, kept to tell whether the parent must be
  // notified.
  const std::int32_t recordBefore[4] = {record.cropLeft, record.cropTop, record.cropRight, record.cropBottom};
  DragPreviewCrop(&g, &record, d, px, py);
  const bool leftMoved = d.left && g.crop.left != before.left;
  const bool rightMoved = d.right && g.crop.right != before.right;
  // The cursor follows the edges that really moved, so a corner drag shows a diagonal and an edge
  // that did not move leaves the straight cursor.
  if (leftMoved || rightMoved) SetCursorTo(IDC_SIZEWE);
  if (d.top && g.crop.top != before.top)
    SetCursorTo(leftMoved ? IDC_SIZENWSE : rightMoved ? IDC_SIZENESW : IDC_SIZENS);
  if (d.bottom && g.crop.bottom != before.bottom)
    SetCursorTo(leftMoved ? IDC_SIZENESW : rightMoved ? IDC_SIZENWSE : IDC_SIZENS);
  if (d.move) SetCursorTo(IDC_SIZEALL);

  const bool changed = recordBefore[0] != record.cropLeft || recordBefore[1] != record.cropTop ||
                       recordBefore[2] != record.cropRight || recordBefore[3] != record.cropBottom;
  if (changed) {
    if (HWND parent = GetParent(window))
      SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), kPreviewCropDragged),
                   reinterpret_cast<LPARAM>(window));
  }
  // No erase is asked for, since WM_ERASEBKGND does nothing here.
  InvalidateRect(window, nullptr, FALSE);
}

void SetCropEdge(HWND window, PreviewState* state, WPARAM edge, LPARAM value) {
  PreviewRect& c = state->geometry.crop;
  // Example: at scale 0.25 a record edge of 801 image pixels becomes 200. At scale 0.29 an edge of
  // 100 multiplies to just under 29, and the small bias makes it 29. An unknown edge changes
  // nothing and skips the redraw.
  const std::int32_t v = ToPreview(state->geometry.scale, std::int32_t(value));
  switch (edge) {
    case kPreviewLeft: c.left = v; break;
    case kPreviewTop: c.top = v; break;
    case kPreviewRight: c.right = v; break;
    case kPreviewBottom: c.bottom = v; break;
    default: return;
  }
  InvalidateRect(window, nullptr, FALSE);
}

LRESULT ThumbnailItemMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PreviewState* state = StateOf(window);
  switch (message) {
    case WM_CREATE:
      Create(window, *reinterpret_cast<CREATESTRUCTA*>(lParam));
      break;
    case WM_ERASEBKGND:
      return TRUE;
    case WM_PAINT:
      Paint(window, state);
      return 0;
    case WM_LBUTTONDOWN:
      // Returning 0 keeps the default procedure from seeing a press that Press declined.
      if (state != nullptr && !Press(window, state, MouseX(lParam), MouseY(lParam))) return 0;
      break;
    case WM_LBUTTONUP:
      if (state != nullptr) state->drag = PreviewDrag{};
      if (GetCapture() == window) ReleaseCapture();
      break;
    case WM_MOUSEMOVE:
      if (state != nullptr) Move(window, state, wParam, MouseX(lParam), MouseY(lParam));
      break;
    case kPreviewSetCropEdge:
      if (state != nullptr) SetCropEdge(window, state, wParam, lParam);
      return 0;
    case WM_DESTROY:
      if (state != nullptr) {
        // User data is cleared first, so messages after this one, such as WM_NCDESTROY, find no
        // state.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        FreeThumbnail(&state->thumbnail);
        delete state;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK ThumbnailItemProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProcedure(ThumbnailItemMessage, window, message, wParam, lParam);
}

}  // namespace

void RegisterThumbnailItem() { RegisterControlClass(&g_registered, kThumbnailItemClass, ThumbnailItemProc); }

HWND CreateThumbnailItem(HWND parent, int x, int y, int width, int height, int id, ReadDialogRecord* record) {
  RegisterThumbnailItem();
  return CreateWindowExA(WS_EX_TRANSPARENT, kThumbnailItemClass, "", WS_CHILD | WS_VISIBLE, x, y, width, height,
                         parent, reinterpret_cast<HMENU>(INT_PTR{id}), OwnModule(), record);
}

}  // namespace ov::format
