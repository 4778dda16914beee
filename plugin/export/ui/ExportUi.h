// What the export module shows the user, behind one interface: message boxes, the save
// dialog, the About box and the help file. The module's own implementation uses the system's
// windows; tests of the parts free of Windows calls answer from a script.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::fractal {

struct ExportParameters;

enum class BoxKind {
  kOk,      // an OK button
  kYesNo,   // Yes and No buttons
  kError,   // the error icon and an OK button
};

enum class BoxAnswer { kOk, kYes, kNo };

class ExportUi {
 public:
  virtual ~ExportUi() = default;
  // A message box owned by the window owner (0: none).
  virtual BoxAnswer ShowBox(std::intptr_t owner, const char* text, const char* caption, BoxKind kind) = 0;
  // The save dialog, starting at the file path holds (capacity bytes, a NUL-ended path); on
  // success path holds the chosen file. False when cancelled or failed.
  virtual bool RunFileDialog(char* path, std::size_t capacity, ExportParameters& block) = 0;
  // The About box over owner.
  virtual void ShowAbout(std::intptr_t owner) = 0;
  // The help file at its contents, over owner; false when it could not be shown.
  virtual bool OpenHelp(std::intptr_t owner, const wchar_t* helpFile) = 0;
};

}  // namespace ov::fractal
