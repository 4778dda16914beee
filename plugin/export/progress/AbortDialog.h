// The progress window of a compression run: a skinned modeless dialog with a bar, the
// percentage and a Cancel button, kept alive by the compressor's progress function, which
// also turns a press of Cancel into the answer that stops the run. One run at a time per
// process. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "compressor/Fxenc32.h"

namespace ov::fractal {

// Resources of the window.
constexpr const char* kAbortDialogTemplate = "ABORT_DIALOG";
constexpr int kAbortBackgroundControl = 1034;
constexpr int kAbortCancelControl = 2;
constexpr int kAbortPercentControl = 1035;
constexpr int kAbortBackgroundBitmap = 138;  // 382 x 93
constexpr int kAbortCancelUpBitmap = 136;    // 62 x 14
constexpr int kAbortCancelDownBitmap = 137;
constexpr COLORREF kAbortBackgroundColour = RGB(179, 194, 209);
constexpr COLORREF kAbortBarColour = RGB(84, 38, 72);

// Clears the cancel flag and creates the window (owned by owner, or by none); null when it
// cannot be made, and the run goes on without it.
HWND CreateAbortDialog(HWND owner);
// Shows the window and paints it at once.
void ShowAbortDialog(HWND dialog);
void CloseAbortDialog(HWND dialog);

// The compressor's progress function: pumps the window's messages, draws a new percentage,
// and answers FXENC_CANCELLED once Cancel was pressed (then without pumping), else 0.
std::int16_t FXENC_CALL CompressProgressCallback(std::int32_t handle, std::int32_t percent);

}  // namespace ov::fractal
