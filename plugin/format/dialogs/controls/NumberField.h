// The dialogs' number fields: the system's edit control, subclassed to take only the
// characters of numbers, to insist on a resolution before any other field, and to hand the
// Enter key's release to its dialog. The field's record lives in its user data. Windows only.
#pragma once

#include <windows.h>

namespace ov::format {

constexpr int kUnitCount = 13;         // display units a field keeps a value for
constexpr int kResolutionFieldId = 623;  // the field every other field needs filled first
constexpr int kNumberFieldMaxChars = 10;

struct NumberFieldRecord {
  WNDPROC previous;               // the edit control's own procedure
  double values[kUnitCount];      // the field's value in each display unit; the first starts at 100
  int unit;                       // the current display unit
  int dialogValues[3];            // for the dialog's own use
};
static_assert(sizeof(NumberFieldRecord) == 128, "the record is 128 bytes in both builds");

constexpr const char* kInvalidEntryTitle = "Invalid Entry";
constexpr const char* kInvalidEntryText = "\nPlease enter a value greater than 0 for the Resolution.\n\n";

// An edit control with a client edge, the dialog font and at most 10 characters; null when it
// cannot be made.
HWND CreateNumberField(HWND parent, const char* text, int x, int y, int width, int height, int size, int id);
NumberFieldRecord* NumberFieldRecordOf(HWND field);
LRESULT CALLBACK NumberFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::format
