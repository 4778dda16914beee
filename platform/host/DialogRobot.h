// Answers the dialogs and message boxes a plug-in shows on the host's thread, so tests and
// unattended runs never wait for a person. A thread CBT hook notices each dialog as it is
// activated and posts it a note. The note comes out of the queue (seen by a thread message
// hook) once the dialog's own modal loop runs; a modal dialog is only shown when its queue
// first runs empty, so a dialog still hidden then is noted again when its first paint comes
// through. Then the robot records the dialog's texts, saves a picture of it and answers it
// by sending messages. A dialog is answered once, however often it is activated; it is
// answered again only when a test asks, once the state the test names has come about.
// Nothing waits on a timer. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ov::host {

struct SeenDialog {
  std::string caption;
  std::map<int, std::string> texts;  // control id -> window text
  std::vector<int> controls;         // ids of the dialog's children, in window order
  std::set<int> buttons;             // those that are buttons
  std::string screenshot;            // the saved picture, if any
  std::string screenshotTrouble;     // why no picture was kept where one was asked for
  RECT rect{};                       // on the screen
  HWND owner = nullptr;
  bool HasControl(int id) const;
  // The message: control 201 of the plug-in's message dialog, else the box's text (id 0xFFFF);
  // never a button's text (201 is the Cancel of the save dialog).
  std::string Message() const;
  // The button id as the user reads it ("Save" of "&Save"); "a click" for 0, which is none,
  // and for a control without words (a picture that closes its box).
  std::string ButtonWord(int id) const;
};

class DialogRobot {
 public:
  // What to do with a dialog; the default presses 200 when the dialog has it, else 300 (the
  // open dialog's Open, which ignores OK), else OK; it clicks a dialog without controls (a
  // picture that a click closes) near its top-left corner, and presses the one control of a
  // dialog that has no other and no OK (a picture in a button that a click closes).
  using Answer = std::function<void(HWND dialog, const SeenDialog& seen)>;

  DialogRobot();  // installs the hooks on the calling thread
  ~DialogRobot();
  DialogRobot(const DialogRobot&) = delete;
  DialogRobot& operator=(const DialogRobot&) = delete;

  void SetAnswer(Answer answer) { answer_ = std::move(answer); }
  // Pictures of each dialog go to folder as <prefix>-<n>.png (no pictures when empty), which
  // is made when it is not there (see CheckGivenFolder); false with why when it cannot be.
  bool SaveScreenshots(const std::string& folder, const std::string& prefix, std::string* error = nullptr);
  // A picture of the window as <prefix>-<name>.png in that folder; its path, or empty.
  std::string Screenshot(HWND window, const std::string& name);
  // Answers the dialog once more as soon as ready() holds: an answer given in steps sends its
  // input, names the state that input is to bring about (a reply, a box's new text, a window
  // gone), and sees the outcome in its next call. ready() is asked each time the robot's own
  // note comes out of the queue, behind whatever the input queued; while it answers false the
  // note goes to the back of the queue again. A state that never comes ends the wait after
  // kPatience rounds, and the answer then sees what there is (and its checks fail).
  void AnswerWhen(HWND dialog, std::function<bool()> ready);
  static constexpr int kPatience = 100000;

  const std::vector<SeenDialog>& seen() const { return seen_; }
  void Clear() { seen_.clear(); }

  // Presses a button: the command message its click sends.
  static void Press(HWND dialog, int id);
  // A left click at a client position of the window: button down, then up.
  static void Click(HWND window, int x, int y);
  // The control the default answer presses (see Answer); 0 for a click.
  static int DefaultControl(const SeenDialog& seen);
  static void PressDefault(HWND dialog, const SeenDialog& seen);
  // The window's picture, top row first, RGB; false when it cannot be taken. The window is
  // painted anew first unless redraw is false (to keep what was drawn outside a paint).
  static bool Capture(HWND window, std::vector<std::uint8_t>* rgb, int* width, int* height, bool redraw = true);
  // Saves the window's picture as <folder>/<name>.png, put in place as every output is (false
  // without a folder); the path in *path when given, else why not in *trouble.
  bool SaveScreenshot(HWND window, const std::string& name, bool redraw = true, std::string* path = nullptr,
                      std::string* trouble = nullptr) const;

 private:
  static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MessageProc(int code, WPARAM wParam, LPARAM lParam);
  void Handle(HWND dialog);
  void AnswerIfReady(HWND dialog);

  HHOOK cbt_ = nullptr;
  HHOOK messages_ = nullptr;
  Answer answer_;
  std::vector<SeenDialog> seen_;
  std::set<HWND> answered_;
  std::set<HWND> waiting_;  // noted while still hidden: noted again at the first paint
  struct Pending {
    std::function<bool()> ready;
    int rounds = 0;
  };
  std::map<HWND, Pending> again_;  // answers a test asked for, until their state comes
  std::string folder_;
  std::string prefix_;
  int shots_ = 0;
};

}  // namespace ov::host
