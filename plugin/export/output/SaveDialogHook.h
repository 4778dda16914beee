// The hook of the skinned save dialog: it paints the system's old-style save dialog (on the
// module's template 949) from pictures, with a fan of sectors that act as Help, Cancel and
// Export buttons, a logo strip that opens the About box, pro and web graphics options and a
// quality slider for web graphics, and checks the typed name when the user exports. The
// dialog's choices go to the module state: graphics mode, slider position and the current
// quality. One dialog at a time per process. Windows only.
#pragma once

#include <windows.h>

namespace ov::fractal {

constexpr int kSaveDialogTemplate = 949;

// Controls of the template.
constexpr int kSaveBackgroundControl = 950;
constexpr int kSaveNameBox = 1152;
constexpr int kSaveFileList = 1120;
constexpr int kSaveDriveBox = 1137;
constexpr int kSaveFolderText = 1088;
constexpr int kSaveFolderList = 1121;
constexpr int kSaveTypeBox = 1136;
constexpr int kSaveSpareEdit = 1011;
constexpr int kSavePositionLabel = 180;
constexpr int kSaveSpareLabel1 = 1046;
constexpr int kSaveSpareLabel2 = 1047;
constexpr int kSaveScrollBar = 1000;

// Commands the hook sends its dialog.
constexpr int kSaveAboutCommand = 190;
constexpr int kSaveHelpCommand = 32651;

constexpr const wchar_t* kHelpFileName = L"fractal.hlp";
// Followed by the help file's path when it is missing or cannot be shown.
constexpr const char* kHelpUnavailableText = "The help file could not be opened:\n";

// Moves the thumb to x (kept on the track), draws the slider and sets the slider position,
// the current quality and the position label.
void TrackQualitySlider(HWND dialog, int x);

}  // namespace ov::fractal

// The hook as the system's dialog calls it; exported by name.
extern "C" UINT_PTR CALLBACK FileSaveHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
