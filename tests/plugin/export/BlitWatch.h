// The pictures the export plug-in copies onto windows, caught at its import of BitBlt: every
// copy onto a window's device context, by the rectangle it covers on the screen. What the
// layout checks hold against a dialog's controls, from the live windows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/host/ImportPatch.h"
#include "tests/support/DialogLayoutCheck.h"

namespace ov::host {

class BlitWatch {
 public:
  explicit BlitWatch(HMODULE plugin) : plugin_(plugin) {
    Copies().clear();
    installed_ = ReplaceImport(plugin_, "gdi32.dll", "BitBlt", reinterpret_cast<void*>(&Watching),
                               reinterpret_cast<void**>(&Original()));
  }
  ~BlitWatch() {
    if (installed_) ReplaceImport(plugin_, "gdi32.dll", "BitBlt", reinterpret_cast<void*>(Original()), nullptr);
  }
  BlitWatch(const BlitWatch&) = delete;
  BlitWatch& operator=(const BlitWatch&) = delete;
  bool installed() const { return installed_; }

  // The copies onto the dialog and its controls since the last call, in the dialog's client
  // coordinates.
  std::vector<ov::testing::PictureRect> Take(HWND dialog) const {
    std::vector<ov::testing::PictureRect> pictures;
    for (RECT r : Copies()) {
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      pictures.push_back({"picture of " + std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top), r});
    }
    Copies().clear();
    return pictures;
  }

 private:
  using BitBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, DWORD);
  static BitBltFn& Original() {
    static BitBltFn original = nullptr;
    return original;
  }
  static std::vector<RECT>& Copies() {
    static std::vector<RECT> copies;
    return copies;
  }
  static BOOL WINAPI Watching(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    POINT origin{0, 0};
    // A window's device context starts at its client area's corner on the screen; memory
    // contexts (pictures composed off-screen) have none.
    if (GetObjectType(dc) == OBJ_DC && GetDCOrgEx(dc, &origin))
      Copies().push_back(RECT{origin.x + x, origin.y + y, origin.x + x + width, origin.y + y + height});
    return Original()(dc, x, y, width, height, source, sx, sy, rop);
  }

  HMODULE plugin_;
  bool installed_ = false;
};

}  // namespace ov::host
