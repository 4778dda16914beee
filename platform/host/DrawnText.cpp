/*
 * Points a module's TextOutA import at RecordingTextOutA, which files each drawn text under the
 * window of its device context and then passes the call to the saved original. DrawnTexts forces a
 * full repaint, so the window's texts are drawn now, then returns what was recorded for that
 * window. Nothing here clears g_drawn, so texts from earlier paints stay listed.
 */
#include "platform/host/DrawnText.h"

#include <algorithm>
#include <map>

#include "platform/host/ImportPatch.h"

namespace ov::host {

namespace {

decltype(&TextOutA) g_textOut = nullptr;
std::map<HWND, std::vector<std::string>> g_drawn;

BOOL WINAPI RecordingTextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  if (text != nullptr && length > 0) {
    std::vector<std::string>& texts = g_drawn[WindowFromDC(dc)];
    const std::string drawn(text, std::size_t(length));
    // Skipping duplicates lists a repainted text once, in first-drawn order.
    if (std::find(texts.begin(), texts.end(), drawn) == texts.end()) texts.push_back(drawn);
  }
  return g_textOut(dc, x, y, text, length);
}

}  // namespace

bool RecordDrawnText(HMODULE module) {
  void* original = nullptr;
  if (!ReplaceImport(module, "gdi32.dll", "TextOutA", reinterpret_cast<void*>(&RecordingTextOutA), &original))
    return false;
  // The original is taken from the first successful call only; later calls leave it as it is.
  if (g_textOut == nullptr) g_textOut = reinterpret_cast<decltype(&TextOutA)>(original);
  return true;
}

std::vector<std::string> DrawnTexts(HWND window) {
  // RDW_UPDATENOW paints before returning, so the recorder has already run for this window by the
  // lookup.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const auto found = g_drawn.find(window);
  return found != g_drawn.end() ? found->second : std::vector<std::string>();
}

}  // namespace ov::host
