// The save-options dialog: Lossless or Visually Lossless, with an explanation of each from
// ov2lib1, and the template's switch for leaving out extra channels. It ends only through
// Save (2) or Cancel (1); Cancel leaves the key as it was. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/hostapi/HostApi.h"
#include "plugin/format/dialogs/DialogSupport.h"

namespace ov::format {

// Control ids.
constexpr int kSaveButton = 200;
constexpr int kSaveCancelButton = 201;
constexpr int kLosslessRadio = 202;
constexpr int kVisuallyLosslessRadio = 203;
constexpr int kSaveLogo = 204;
constexpr int kEncodingLabel = 205;
constexpr int kExplanationLabel = 206;
constexpr int kDropExtraChannelsSwitch = 207;  // only in the template
constexpr int kSaveHelpButton = 208;
constexpr int kLosslessText = 7008;
constexpr int kVisuallyLosslessText = 7009;
constexpr int kSaveDialogWidth = 475;  // client area
constexpr int kSaveDialogHeight = 353;

// The dialog's parameter: the encode-method key it sets on Save, and a word passed along.
struct SaveDialogPair {
  HostFourCC* encodeMethod;
  std::int32_t word;
};

// Whether the writer leaves out the image's extra channels: off when the plug-in is loaded,
// switched by the dialog's 207, kept for the life of the plug-in.
bool DropExtraChannels();
void SetDropExtraChannels(bool on);

// Runs "SAVEDLG" of ov2lib1 modally on the plug-in's module, owned by the host's window:
// 2 Save, 1 Cancel, -1 when it could not be shown.
int ShowSaveDialog(HostFourCC* encodeMethod, std::int32_t word);
// What the write road calls when the dialog is to be shown: Cancel becomes a user cancel
// (-128) without a message; a dialog that could not be shown fails with its reported
// failure, or as an installation failure when its template is missing.
void RunSaveDialog(HostFourCC* encodeMethod, std::int32_t word);

void CreateSaveDialogControls(HWND dialog, const SaveDialogPair& pair);
INT_PTR CALLBACK SaveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::format
