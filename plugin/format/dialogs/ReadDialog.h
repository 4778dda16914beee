// The open-options dialog: what the file holds, the crop (with its preview), the output size,
// resolution, mode, palette and enlargement speed, written back into the read request on
// Open. It ends only through Open (2) or Cancel (1). Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "plugin/format/dialogs/ReadDialogLogic.h"
#include "plugin/format/entry/FormatState.h"
#include "plugin/format/scripting/ReadRequest.h"

namespace ov::format {

// Control ids.
enum ReadDialogControl : int {
  kOpenButton = 300,
  kReadCancelButton = 301,
  kReadLogo = 302,
  kSaveScriptingBox = 303,
  kReadHelpButton = 304,
  kSourcePanelLabel = 401,
  kSourceWidthText = 407,
  kSourceHeightText = 408,
  kSourceResolutionText = 409,
  kSourceModeText = 410,
  kSourceSizeText = 411,
  kSourceWidthUnit = 412,
  kSourceHeightUnit = 413,
  kSourceResolutionUnit = 414,
  kCropPanelLabel = 501,
  kCropWidthField = 504,
  kCropHeightField = 505,
  kCropWidthUnit = 506,
  kCropHeightUnit = 507,
  kCropResetButton = 508,
  kCropLeftField = 513,
  kCropRightField = 514,
  kCropTopField = 515,
  kCropBottomField = 516,
  kCropLeftUnit = 517,
  kCropRightUnit = 518,
  kCropTopUnit = 519,
  kCropBottomUnit = 520,
  kScaleResetButton = 521,
  kFileNameText = 530,  // has no id of its own in the layout; one to find it by
  kScalePanelLabel = 601,
  kScaleWidthField = 604,
  kScaleHeightField = 605,
  kScaleWidthUnit = 606,
  kScaleHeightUnit = 607,
  kConstrainProportionsBox = 608,
  kHighestQualityText = 609,
  kFastestText = 610,
  kSpeedHqRadio = 611,
  kSpeedFastRadio = 612,
  kSpeedTurboRadio = 613,
  kProportionsChain = 614,
  kModePopup = 619,
  kPalettePopup = 620,
  kTargetSizeField = 621,
  kTargetSizeUnit = 622,
  kResolutionField = 623,
  kResolutionUnit = 624,
  kConstrainDimensionsBox = 625,
  kDimensionsChain = 626,
  kPreviewItem = 700,
};

constexpr int kReadDialogWidth = 631;  // client area
constexpr int kReadDialogHeight = 424;

// Commands of the palette pop-up.
constexpr int kOptimalPaletteCommand = 9217;
constexpr int kSystemPaletteCommand = 9218;
constexpr int kCustomPaletteCommand = 9219;
constexpr const char* kCustomPaletteText = "Custom...";

// The unit choices kept for the life of the loaded plug-in: the command of each unit pop-up,
// in the order of kRememberedUnitPopups, and the switch that keeps them (Ctrl+Shift+click on
// the dialog turns it over).
constexpr int kRememberedUnitCount = 13;
constexpr int kRememberedUnitPopups[kRememberedUnitCount] = {412, 413, 414, 506, 507, 517, 518,
                                                              519, 520, 606, 607, 624, 622};
struct RememberedDialogChoices {
  int commands[kRememberedUnitCount];
  bool remember;
};
RememberedDialogChoices& RememberedChoices();
// Back to the choices of a freshly loaded plug-in.
void ResetRememberedChoices();

// Runs "READDLG" of ov2lib1 modally on the plug-in's module, owned by the host's window:
// 2 Open, 1 Cancel, -1 when it could not be shown.
int ShowReadDialog(ReadRequest* request, SourceInfo* source, const FormatState* stateCopy);

INT_PTR CALLBACK ReadDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The record of a running dialog, null for another window.
ReadDialogRecord* ReadDialogRecordOf(HWND dialog);

// The palette chooser's outcome: a chosen path (null when the chooser was cancelled). A path
// the request's length-prefixed name cannot hold counts as cancelled.
void TakeChosenPalette(HWND dialog, const char* path);

}  // namespace ov::format
