/*
 * Answers dialogs shown on the thread that built the robot, through two thread hooks that reach it
 * via g_robot. CbtProc posts a kNoteNew note to each dialog-class window as it is activated,
 * unless that window was already answered. MessageProc takes each note as it is removed from the
 * queue and calls Handle when the dialog is visible; otherwise it parks the dialog in waiting_
 * until a WM_PAINT. Handle records the dialog in seen_, may save a picture of it and calls
 * answer_. AnswerWhen posts kNoteAgain notes, which AnswerIfReady reposts until ready() holds or
 * kPatience runs out. Destruction of a window drops it from answered_, waiting_ and again_.
 */
#include "platform/host/DialogRobot.h"

#include <cstring>

#include "platform/host/CommandLine.h"
#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/ImageFile.h"

namespace ov::host {

namespace {

// The hook procedures are static and reach the robot only through this pointer. The most recently
// built robot takes it over, and a destructor clears it only while it still points to that robot.
DialogRobot* g_robot = nullptr;
// Registered once per process by the first robot. While it is still 0, MessageProc ignores every
// message.
UINT g_note = 0;
// What a note asks: a dialog just activated or shown, or an answer a test asked for. Only
// the second kind answers a dialog once more; the first is dropped for a dialog answered.
constexpr WPARAM kNoteNew = 0, kNoteAgain = 1;

// "#32770" is the window class of standard dialog boxes and message boxes. A longer class name is
// cut by the 16-byte buffer and so never matches.
bool IsDialogClass(HWND window) {
  char name[16] = {};
  return GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0;
}

// In UTF-8, as ovhost prints it: a name in the text reads as the user typed it.
std::string WindowText(HWND window) {
  // One extra place for the terminator GetWindowTextW writes; the string is then cut to the count
  // actually copied, or to empty on failure.
  const int length = GetWindowTextLengthW(window);
  std::wstring text(std::size_t(length > 0 ? length : 0) + 1, L'\0');
  const int n = GetWindowTextW(window, text.data(), int(text.size()));
  text.resize(std::size_t(n > 0 ? n : 0));
  return Utf8Text(text);
}

// EnumChildWindows visits nested children too. Two children with the same id both appear in
// controls, but the later one's text replaces the earlier one's in texts.
BOOL CALLBACK CollectChild(HWND child, LPARAM data) {
  auto* seen = reinterpret_cast<SeenDialog*>(data);
  const int id = GetDlgCtrlID(child);
  seen->controls.push_back(id);
  seen->texts[id] = WindowText(child);
  char name[16] = {};
  if (GetClassNameA(child, name, sizeof name) > 0 && _stricmp(name, "Button") == 0) seen->buttons.insert(id);
  return TRUE;
}

}  // namespace

bool SeenDialog::HasControl(int id) const {
  for (int c : controls)
    if (c == id) return true;
  return false;
}

std::string SeenDialog::Message() const {
  // 201 is tried before 0xFFFF. A 201 that is a button is passed over, so a save dialog's Cancel
  // falls through to the box's own text, or to "" when there is none.
  for (const int id : {201, 0xFFFF}) {
    const auto found = texts.find(id);
    if (found != texts.end() && buttons.count(id) == 0) return found->second;
  }
  return "";
}

std::string SeenDialog::ButtonWord(int id) const {
  const auto found = texts.find(id);
  const std::string text = id == 0 || found == texts.end() ? "" : found->second;
  std::string word;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // For example, "&Save" gives "Save" and "A&&B" gives "A&B"; a trailing "&" has no next
    // character and is kept.
    if (text[at] == '&' && at + 1 < text.size()) ++at;  // "&S" marks S as its key; "&&" is one "&"
    word += text[at];
  }
  // No control, or one without words (a picture the box is closed by): what the user does.
  return word.empty() ? "a click" : word;
}

DialogRobot::DialogRobot() {
  if (g_note == 0) g_note = RegisterWindowMessageA("OvDialogRobotNote");
  g_robot = this;
  // A robot with no SetAnswer call answers each dialog the default way.
  answer_ = PressDefault;
  // Both hooks are local to this thread, which is why no module is passed. A hook that fails to
  // install leaves its handle null, and the destructor skips it.
  cbt_ = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
  messages_ = SetWindowsHookExA(WH_GETMESSAGE, MessageProc, nullptr, GetCurrentThreadId());
}

DialogRobot::~DialogRobot() {
  if (cbt_ != nullptr) UnhookWindowsHookEx(cbt_);
  if (messages_ != nullptr) UnhookWindowsHookEx(messages_);
  if (g_robot == this) g_robot = nullptr;
}

bool DialogRobot::SaveScreenshots(const std::string& folder, const std::string& prefix, std::string* error) {
  // Named in full where Windows resolves the name: a dialog may move the current folder.
  folder_ = folder.empty() || ov::ResolveName(folder).covered ? folder : Utf8Text(FullPath(folder));
  prefix_ = prefix;
  shots_ = 0;
  // When the folder cannot be checked, folder_ is emptied, so Handle and SaveScreenshot save no
  // pictures.
  if (folder.empty() || ov::CheckGivenFolder(folder, true, error)) return true;
  folder_.clear();
  return false;
}

std::string DialogRobot::Screenshot(HWND window, const std::string& name) {
  std::string path;
  return SaveScreenshot(window, prefix_ + "-" + name, true, &path) ? path : std::string();
}

void DialogRobot::AnswerWhen(HWND dialog, std::function<bool()> ready) {
  // Replaces any earlier wait on the same dialog and starts its count of rounds at 0.
  again_[dialog] = Pending{std::move(ready), 0};
  PostMessageA(dialog, g_note, kNoteAgain, 0);
}

void DialogRobot::Press(HWND dialog, int id) {
  // Sent, not posted, so the dialog's procedure runs before Press returns. The control's handle is
  // null when the dialog has no control with that id.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void DialogRobot::Click(HWND window, int x, int y) {
  // The client coordinates are packed with x in the low word and y in the high word; both messages
  // are sent directly and bypass the queue.
  const LPARAM at = MAKELPARAM(x, y);
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(window, WM_LBUTTONUP, 0, at);
}

int DialogRobot::DefaultControl(const SeenDialog& seen) {
  if (seen.controls.empty()) return 0;
  // A box whose one control is not OK is a picture in a button of its own, closed by a click.
  if (seen.controls.size() == 1 && !seen.HasControl(IDOK)) return seen.controls[0];
  // For example, controls {1,2} give IDOK, {300,1} give 300, and {200,300} give 200.
  return seen.HasControl(200) ? 200 : seen.HasControl(300) ? 300 : IDOK;
}

void DialogRobot::PressDefault(HWND dialog, const SeenDialog& seen) {
  if (const int id = DefaultControl(seen); id != 0)
    Press(dialog, id);
  else
    Click(dialog, 2, 2);
}

bool DialogRobot::Capture(HWND window, std::vector<std::uint8_t>* rgb, int* width, int* height, bool redraw) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  // The whole window rectangle, frame included, which matches what GetWindowDC draws from.
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  // Paint everything now, then copy what the window shows from its own device context.
  if (redraw)
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC source = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A negative height makes the section top-down, so row 0 is the top row.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool taken = false;
  if (picture != nullptr && memory != nullptr) {
    HGDIOBJ previous = SelectObject(memory, picture);
    taken = BitBlt(memory, 0, 0, w, h, source, 0, 0, SRCCOPY) != 0;
    // GDI may batch drawing, so it must finish before the bits are read directly.
    GdiFlush();
    if (taken) {
      // 24-bit rows are padded to four bytes; for a width of 5, the 15 bytes take a stride of 16.
      const std::size_t stride = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
      rgb->resize(std::size_t(w) * h * 3);
      for (int y = 0; y < h; ++y) {
        const auto* in = static_cast<const std::uint8_t*>(bits) + y * stride;
        std::uint8_t* out = rgb->data() + std::size_t(y) * w * 3;
        // The section stores blue, green, red; each pixel is swapped into RGB order.
        for (int x = 0; x < w; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
      }
      *width = w;
      *height = h;
    }
    // The bitmap is unselected before DeleteObject, which cannot delete a bitmap still selected
    // into a device context.
    SelectObject(memory, previous);
  }
  if (picture != nullptr) DeleteObject(picture);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(window, source);
  return taken;
}

bool DialogRobot::SaveScreenshot(HWND window, const std::string& name, bool redraw, std::string* path,
                                 std::string* trouble) const {
  if (folder_.empty()) return false;
  ov::ImageFile image;
  image.channels = 3;
  if (!Capture(window, &image.samples, &image.width, &image.height, redraw)) {
    if (trouble != nullptr) *trouble = "the window could not be captured";
    return false;
  }
  // Folder "shots" and name "t-1" give "shots/t-1.png"; no slash is added when the folder already
  // ends with one.
  const std::string file = folder_ + (folder_.back() == '/' || folder_.back() == '\\' ? "" : "/") + name + ".png";
  if (!ov::WritePngFile(file, image, trouble)) return false;
  if (path != nullptr) *path = file;
  return true;
}

LRESULT CALLBACK DialogRobot::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (g_robot != nullptr) {
    HWND window = reinterpret_cast<HWND>(wParam);
    // For HCBT_ACTIVATE and HCBT_DESTROYWND, wParam is the window. An answered dialog that is
    // activated again gets no new note.
    if (code == HCBT_ACTIVATE && IsDialogClass(window) && g_robot->answered_.count(window) == 0) {
      PostMessageA(window, g_note, kNoteNew, 0);
    } else if (code == HCBT_DESTROYWND) {
      g_robot->answered_.erase(window);
      g_robot->waiting_.erase(window);
      g_robot->again_.erase(window);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK DialogRobot::MessageProc(int code, WPARAM wParam, LPARAM lParam) {
  auto* message = reinterpret_cast<MSG*>(lParam);
  // Only PM_REMOVE counts, so a message that is peeked without being removed is not acted on
  // twice.
  if (code == HC_ACTION && wParam == PM_REMOVE && g_robot != nullptr && g_note != 0) {
    HWND dialog = message->hwnd;
    if (message->message == g_note) {
      message->message = WM_NULL;  // the dialog never sees the note
      if (message->wParam == kNoteAgain) {
        g_robot->AnswerIfReady(dialog);
      } else if (IsWindow(dialog) && g_robot->answered_.count(dialog) == 0) {
        // A modal dialog may still be hidden when its first note arrives; it waits for a paint
        // instead.
        if (IsWindowVisible(dialog)) {
          g_robot->waiting_.erase(dialog);
          g_robot->Handle(dialog);
        } else {
          g_robot->waiting_.insert(dialog);
        }
      }
    } else if (message->message == WM_PAINT && g_robot->waiting_.count(dialog) != 0 && IsWindowVisible(dialog)) {
      // Shown at last: the note comes back after this paint.
      g_robot->waiting_.erase(dialog);
      PostMessageA(dialog, g_note, kNoteNew, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void DialogRobot::AnswerIfReady(HWND dialog) {
  const auto found = again_.find(dialog);
  // The entry is gone when the window was destroyed or the wait was already answered, and then the
  // note is dropped.
  if (found == again_.end() || !IsWindow(dialog)) return;
  Pending& pending = found->second;
  // With no ready function the dialog is answered at once. If ready() keeps answering false,
  // rounds 1 to 99999 repost the note, and the call that raises rounds to kPatience falls through
  // to answer anyway.
  if (pending.ready && !pending.ready() && ++pending.rounds < kPatience) {
    PostMessageA(dialog, g_note, kNoteAgain, 0);
    return;
  }
  // Erased before Handle, so an answer that calls AnswerWhen on the same dialog again gets a fresh
  // entry instead of a reference that has been erased.
  again_.erase(found);
  Handle(dialog);
}

void DialogRobot::Handle(HWND dialog) {
  // Marked first, so an activation that happens while the dialog is being answered posts no new
  // note.
  answered_.insert(dialog);
  SeenDialog seen;
  seen.caption = WindowText(dialog);
  GetWindowRect(dialog, &seen.rect);
  seen.owner = GetWindow(dialog, GW_OWNER);
  EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&seen));
  if (!folder_.empty())
    SaveScreenshot(dialog, prefix_ + "-" + std::to_string(++shots_), true, &seen.screenshot, &seen.screenshotTrouble);
  // Recorded before the answer runs, so any dialog the answer opens appears after this one in
  // seen_.
  seen_.push_back(seen);
  // The answer may open further dialogs, which are recorded as they come.
  if (answer_) answer_(dialog, seen);
}

}  // namespace ov::host
