// What the dialog kit's tests share: a 24-bit picture to draw into, a parent window that
// records what its controls tell it, a recorder in place of the shell, and pixels read back
// from windows on the screen.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host/DialogRobot.h"
#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/dialogs/ShellSeam.h"
#include "plugin/format/entry/ModuleSetup.h"

namespace ov::format::testing {

using Rgb = std::tuple<int, int, int>;
inline Rgb RgbOf(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

// A 24-bit picture to draw into, filled with one colour.
struct Canvas {
  Canvas(int w, int h, COLORREF fill) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    previous = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  Rgb At(int x, int y) const {
    GdiFlush();
    const std::uint8_t* p = bits + y * (((width * 3) + 3) & ~3) + x * 3;
    return {p[2], p[1], p[0]};
  }
  int width, height;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
  std::uint8_t* bits = nullptr;
};

// A DIB as the system decodes it (by pixel, top row first): what the drawing tests compare
// with, independent of the plug-in's own drawing. Empty when the DIB does not fit its size.
struct Decoded {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  bool ok() const { return width > 0; }
};
inline Decoded DecodeDib(const void* data, DWORD size) {
  Decoded decoded;
  DibLayout layout{};
  if (!ReadDibLayout(data, size, &layout)) return decoded;
  Canvas canvas(layout.width, layout.height, RGB(0, 0, 0));
  SetDIBitsToDevice(canvas.dc, 0, 0, DWORD(layout.width), DWORD(layout.height), 0, 0, 0, UINT(layout.height),
                    static_cast<const std::uint8_t*>(data) + layout.bitsOffset, static_cast<const BITMAPINFO*>(data),
                    DIB_RGB_COLORS);
  decoded.width = layout.width;
  decoded.height = layout.height;
  for (int y = 0; y < layout.height; ++y)
    for (int x = 0; x < layout.width; ++x) decoded.pixels.push_back(canvas.At(x, y));
  return decoded;
}
// A picture of ov2lib1, decoded so.
inline Decoded DecodeLibraryPicture(int id) {
  DWORD size = 0;
  const void* data = LoadLibraryResource(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */, &size);
  return DecodeDib(data, size);
}
inline Rgb Anded(Rgb a, Rgb b) {
  return {std::get<0>(a) & std::get<0>(b), std::get<1>(a) & std::get<1>(b), std::get<2>(a) & std::get<2>(b)};
}

// What a window shows on the screen, as the robot captures it (client = window for the
// frameless windows the tests read).
struct Screen {
  explicit Screen(HWND window, bool redraw = true) {
    ok = host::DialogRobot::Capture(window, &rgb, &width, &height, redraw);
  }
  Rgb At(int x, int y) const {
    const std::uint8_t* p = rgb.data() + (std::size_t(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
  // How many pixels of the rectangle have exactly this colour.
  int Count(const RECT& r, Rgb colour) const {
    int n = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(height, int(r.bottom)); ++y)
      for (int x = std::max(0, int(r.left)); x < std::min(width, int(r.right)); ++x) n += At(x, y) == colour;
    return n;
  }
  bool ok = false;
  std::vector<std::uint8_t> rgb;
  int width = 0, height = 0;
};

// A plain top-level window that records the commands and key releases it is sent.
class RecordingParent {
 public:
  struct Command {
    int id;
    LPARAM lParam;
    int code;  // the notification code, the high word of the command's first word
  };
  RecordingParent(int width = 420, int height = 300) {
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.lpszClassName = "OvKitTestParent";
      return RegisterClassA(&wc);
    }();
    (void)atom;
    window = CreateWindowExA(0, "OvKitTestParent", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, width, height,
                             nullptr, nullptr, GetModuleHandleA(nullptr), this);
    UpdateWindow(window);
  }
  ~RecordingParent() { DestroyWindow(window); }
  RecordingParent(const RecordingParent&) = delete;
  RecordingParent& operator=(const RecordingParent&) = delete;

  HWND window = nullptr;
  std::vector<Command> commands;
  std::vector<WPARAM> keyUps;

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
      SetWindowLongPtrA(w, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<RecordingParent*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (self != nullptr && message == WM_COMMAND) self->commands.push_back({int(LOWORD(wParam)), lParam, int(HIWORD(wParam))});
    if (self != nullptr && message == WM_KEYUP) self->keyUps.push_back(wParam);
    return DefWindowProcA(w, message, wParam, lParam);
  }
};

// The shell as the tests see it: every request recorded, nothing started; it answers that it
// handed the target on unless told to fail.
struct ShellRequest {
  std::wstring target;
  int show;
};
inline std::vector<ShellRequest>& ShellRequests() {
  static std::vector<ShellRequest> requests;
  return requests;
}
inline bool& ShellOpens() {
  static bool opens = true;
  return opens;
}
class ShellRecorder {
 public:
  ShellRecorder() {
    ShellRequests().clear();
    ShellOpens() = true;
    previous_ = SetShellOpener([](HWND, const std::wstring& target, int show) {
      ShellRequests().push_back({target, show});
      return ShellOpens();
    });
  }
  ~ShellRecorder() { SetShellOpener(previous_); }
  ShellRecorder(const ShellRecorder&) = delete;
  ShellRecorder& operator=(const ShellRecorder&) = delete;
  const std::vector<ShellRequest>& requests() const { return ShellRequests(); }
  void Fail(bool fail) { ShellOpens() = !fail; }

 private:
  ShellOpener previous_;
};

// The help file where the plug-in looks for it (beside the test program, which stands in for
// the plug-in's module, alone in its folder), there or not for the life of this object.
class HelpFileBeside {
 public:
  explicit HelpFileBeside(bool present) {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(nullptr), own, MAX_PATH);
    path_ = own;
    path_ = path_.substr(0, path_.rfind(L'\\') + 1) + L"Ov2help.hlp";
    DeleteFileW(path_.c_str());
    if (present) {
      HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }
  ~HelpFileBeside() { DeleteFileW(path_.c_str()); }
  HelpFileBeside(const HelpFileBeside&) = delete;
  HelpFileBeside& operator=(const HelpFileBeside&) = delete;
  const std::wstring& path() const { return path_; }
  // The message that names it.
  std::string Missing() const {
    return "Orvanta Message:\n\nThe help file could not be opened:\n" + std::string(path_.begin(), path_.end());
  }

 private:
  std::wstring path_;
};

// The rectangle of a child in its parent's client coordinates.
inline RECT ChildRect(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

inline LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace ov::format::testing
