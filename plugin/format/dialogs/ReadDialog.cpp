/*
 * Runs the read dialog. ShowReadDialog passes a ReadDialogRecord to the READDLG template through
 * the guarded ReadDialogProc. WM_INITDIALOG creates a ReadDialogState kept in DWLP_USER, loads the
 * pictures and builds the controls in code. It then sends itself both Reset commands and restores
 * the remembered unit pop-ups. Once building is over, commands are routed by control id; Open
 * validates and copies the crop, output size, resolution, mode and percentages into the
 * ReadRequest before ending the dialog. The remembered unit choices are one process-wide value,
 * written back only while its remember flag is on.
 */
#include "plugin/format/dialogs/ReadDialog.h"

#include <commdlg.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugin/format/dialogs/DialogSeams.h"
#include "plugin/format/dialogs/DialogSupport.h"
#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/ReadDialogFields.h"
#include "plugin/format/dialogs/ShellSeam.h"
#include "plugin/format/dialogs/ThumbnailItem.h"
#include "plugin/format/dialogs/controls/ChainPicture.h"
#include "plugin/format/dialogs/controls/LogoButton.h"
#include "plugin/format/dialogs/controls/NumberField.h"
#include "plugin/format/dialogs/controls/PopupSelector.h"
#include "plugin/format/dialogs/controls/StaticText.h"
#include "plugin/format/dialogs/controls/ToggleButtons.h"
#include "plugin/format/units/DisplayUnits.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "Interface";
constexpr int kModeNameMaxLength = 49;
constexpr int kOpenTextMaxLength = 127;
constexpr std::size_t kPaletteNameMax = 255;  // the length byte of the request's name
constexpr int kLabelLeft = 0, kLabelRight = 2;

// Indexes both kPictureIds and the state's pictures in the same order; each image is followed by
// its mask, and only the header, drawn ANDed, has none.
enum Picture { kHeader, kSourceImage, kSourceMask, kMiddleImage, kMiddleMask, kPreviewImage, kPreviewMask };
constexpr int kPictureIds[kReadPictureCount] = {17200, 17202, 17203, 17604, 17605, 17608, 17609};

// One pop-up command for each remembered unit pop-up, in the order of kRememberedUnitPopups, with
// remembering on; ResetRememberedChoices restores this.
constexpr RememberedDialogChoices kFreshChoices{
    {8193, 8193, 8705, 8193, 8193, 8193, 8193, 8193, 8193, 8449, 8449, 8705, 9473}, true};
RememberedDialogChoices g_remembered = kFreshChoices;

bool IsIndexedChoice(ModeKey key) {
  return key == kModeIndexedOptimal || key == kModeIndexedSystem || key == kModeIndexedCustom;
}

// snprintf truncates anything past the 400-byte buffer instead of overrunning it.
std::string FormatNumber(const char* format, double value) {
  char text[400];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "%.1f" when the value has a fraction, else whole.
std::string SourceNumberText(double value) { return FormatNumber(value > std::trunc(value) ? "%.1f" : "%.0f", value); }

void Label(HWND dialog, const char* text, int x, int y, int width, int height, int size, int id, int alignment) {
  CreateStaticText(dialog, text, x, y, width, height, size, id, alignment);
}

// A number field in the unit its pop-up starts on.
void FieldWithUnit(HWND dialog, int field, int x, int y, int width, int popup, int px, int py, int pw, int menu) {
  CreateNumberField(dialog, "", x, y, width, 22, 10, field);
  CreatePopupSelector(dialog, px, py, pw, 19, menu, popup);
  // The field's unit is taken from whatever the pop-up shows just after it is created.
  SetFieldUnit(dialog, field, UnitMenuId(PopupSelection(GetDlgItem(dialog, popup))));
}

// Captions are as wide as the dialog font needs them, each at its place; a label whose text
// comes from the file, or whose width the control beside it bounds, is fitted to its text.
void PanelTitle(HWND dialog, const char* title, int y, int height, int id) {
  // Panel titles are not fitted: they always sit at x 16, 72 wide, in size 8.
  Label(dialog, title, 16, y, 72, height, 8, id, kLabelLeft);
}

void FittedLabel(HWND dialog, const char* text, int x, int y, int width, int height, int size, int id, int alignment) {
  FitStaticText(CreateStaticText(dialog, text, x, y, width, height, size, id, alignment));
}

// The width and height rows of the crop and scale panels: caption, field and unit pop-up,
// the height row 24 below; the ids of the height row follow those of the width row.
void SizeRows(HWND dialog, int y, int firstCaption, int widthField, int widthUnit, int unitWidth, int menu) {
  // Example: y 182 and firstCaption 502 put caption 502 at 184 and caption 503 at 208, with the
  // width field at 182 and the height field at 206.
  const char* captions[] = {"Width:", "Height:"};
  for (int i = 0; i < 2; ++i) {
    const int rowY = y + 24 * i;
    FittedLabel(dialog, captions[i], 22, rowY + 2, 50, 16, 10, firstCaption + i, kLabelRight);
    FieldWithUnit(dialog, widthField + i, 76, rowY, 50, widthUnit + i, 133, rowY + 1, unitWidth, menu);
  }
}

std::string PascalText(const HostFileSpec& file) {
  // The name is length-prefixed: its first byte is the count of characters that follow, so a first
  // byte of 5 yields the next five bytes.
  return std::string(reinterpret_cast<const char*>(file.name + 1), file.name[0]);
}

void ShowSourceLength(HWND dialog, int text, int command, double pixels, const ReadDialogRecord& r) {
  // Converts the stored pixel count into the unit chosen in the pop-up, using the source's
  // horizontal resolution for both the width and the height rows.
  const double value = ConvertUnits(pixels, kUnitPixels, UnitMenuId(command), r.source->horizontalResolution, 0, 0);
  SetStaticText(GetDlgItem(dialog, text), SourceNumberText(value).c_str());
}

void CreateSourcePanel(HWND dialog, const ReadDialogRecord& r) {
  Label(dialog, "Original Image:", 16, 18, 126, 16, 8, kSourcePanelLabel, kLabelLeft);
  const char* captions[] = {"Width:", "Height:", "Resolution:", "Mode:", "File Size:"};
  const int rows[] = {33, 56, 78, 101, 125};
  // The five captions take ids 402 to 406, one after another.
  for (int i = 0; i < 5; ++i) FittedLabel(dialog, captions[i], 20, rows[i], 78, 16, 10, 402 + i, kLabelRight);
  Label(dialog, SourceNumberText(r.source->storedWidth).c_str(), 103, 33, 46, 16, 10, kSourceWidthText, kLabelLeft);
  Label(dialog, SourceNumberText(r.source->storedHeight).c_str(), 103, 56, 46, 16, 10, kSourceHeightText, kLabelLeft);
  Label(dialog, SourceNumberText(r.source->horizontalResolution).c_str(), 103, 78, 46, 16, 10, kSourceResolutionText,
        kLabelLeft);
  // The low 16 bits of the mode key select the library string that names the mode, at most 49
  // characters long.
  std::string mode = LibraryString(int(r.source->modeKey & 0xFFFF), kModeNameMaxLength);
  // For example, two extra channels append " + 2 Alpha" to the mode name.
  if (r.source->extraCount > 0) mode += " + " + std::to_string(r.source->extraCount) + " Alpha";
  FittedLabel(dialog, mode.c_str(), 103, 101, 171, 16, 10, kSourceModeText, kLabelLeft);
  const std::string size =
      SourceSizeText(UncompressedImageBytes(r, r.source->storedWidth, r.source->storedHeight), r.source->fileLength);
  FittedLabel(dialog, size.c_str(), 103, 125, 171, 16, 10, kSourceSizeText, kLabelLeft);
  CreatePopupSelector(dialog, 158, 30, 74, 19, 4096, kSourceWidthUnit);
  CreatePopupSelector(dialog, 158, 53, 74, 19, 4096, kSourceHeightUnit);
  CreatePopupSelector(dialog, 158, 76, 106, 19, 4098, kSourceResolutionUnit);
}

void CreateCropPanel(HWND dialog, HFONT font, const ReadDialogRecord& r) {
  PanelTitle(dialog, "Crop To:", 160, 16, kCropPanelLabel);
  SizeRows(dialog, 182, 502, kCropWidthField, kCropWidthUnit, 74, 4096);
  CreatePushButton(dialog, font, "Reset", 77, 231, 85, 22, kCropResetButton, true);
  const char* captions[] = {"Left:", "Right:", "Top:", "Bottom:"};
  for (int i = 0; i < 4; ++i) {
    const int y = 166 + 23 * i;
    Label(dialog, captions[i], 220, y, 58, 16, 10, 509 + i, kLabelRight);
    FieldWithUnit(dialog, kCropLeftField + i, 285, y - 3, 50, kCropLeftUnit + i, 342, y - 2, 74, 4096);
  }
  // Start values; the crop Reset the dialog sends itself writes them again.
  SetDlgItemTextA(dialog, kCropWidthField, std::to_string(r.source->storedWidth).c_str());
  SetDlgItemTextA(dialog, kCropHeightField, std::to_string(r.source->storedHeight).c_str());
  SetDlgItemTextA(dialog, kCropLeftField, "0");
  SetDlgItemTextA(dialog, kCropRightField, std::to_string(r.source->storedWidth).c_str());
  SetDlgItemTextA(dialog, kCropTopField, "0");
  SetDlgItemTextA(dialog, kCropBottomField, std::to_string(r.source->storedHeight).c_str());
  std::string name;
  // The file-name label is made only when FileNameLabel produces a name.
  if (FileNameLabel(PascalText(r.source->fileSpec).c_str(), &name))
    FittedLabel(dialog, name.c_str(), 440, 245, 190, 16, 10, kFileNameText, kLabelLeft);
}

void SetModeMenuItems(HWND dialog, const ReadDialogRecord& r) {
  HWND popup = GetDlgItem(dialog, kModePopup);
  HMENU menu = PopupMenuOf(popup);
  // Commands 8961 to 8967 are the mode items. Each one IsModeOffered refuses for this source's
  // mode and file kind is greyed; allowed items are left as they are.
  for (int command = 8961; command <= 8967; ++command) {
    const bool allowed = IsModeOffered(r.source->modeKey, r.source->fileKind == kFifFile, ModeKey(ModeMenuId(command)));
    if (menu != nullptr && !allowed) EnableMenuItem(menu, UINT(command), MF_BYCOMMAND | MF_GRAYED);
  }
  // The pop-up starts on the source's mode, while r.modeKey was taken from the request.
  SelectPopupItem(popup, ModeMenuId(int(r.source->modeKey)));
  if (!IsIndexedChoice(r.source->modeKey)) DisablePopupSelector(GetDlgItem(dialog, kPalettePopup));
}

void CreateScalePanel(HWND dialog, HFONT font, ReadDialogRecord& r) {
  PanelTitle(dialog, "Scale To:", 270, 14, kScalePanelLabel);
  SizeRows(dialog, 284, 602, kScaleWidthField, kScaleWidthUnit, 89, 4097);
  CreatePushButton(dialog, font, "Reset", 219, 371, 85, 22, kScaleResetButton, true);
  CreateCheckBox(dialog, "Constrain Proportions", 75, 334, 172, 15, kConstrainProportionsBox);
  SendDlgItemMessageA(dialog, kConstrainProportionsBox, BM_SETCHECK, BST_CHECKED, 0);
  CreateChainPicture(dialog, 231, 290, 22, 31, kProportionsChain);
  SetChainLinked(GetDlgItem(dialog, kProportionsChain), 1);
  // The speed radios exist only for non-FIF files; for a FIF file the request's scale method is
  // never changed here.
  if (r.source->fileKind != kFifFile) {
    // The first ends well before the second begins.
    FittedLabel(dialog, "(Highest Quality)", 19, 356, 112, 15, 8, kHighestQualityText, kLabelLeft);
    Label(dialog, "(Fastest)", 140, 356, 62, 15, 8, kFastestText, kLabelLeft);
    CreateRadioButton(dialog, "Q1", 21, 372, 40, 16, kSpeedHqRadio);
    CreateRadioButton(dialog, "Q2", 84, 372, 50, 16, kSpeedFastRadio);
    CreateRadioButton(dialog, "Q3", 145, 372, 40, 16, kSpeedTurboRadio);
    const ModeKey method = r.request->scaleMethod;
    // Any method other than the high-quality and fast ones checks the third radio.
    const int checked = method == kScaleHq ? kSpeedHqRadio : method == kScaleFast ? kSpeedFastRadio : kSpeedTurboRadio;
    SendDlgItemMessageA(dialog, checked, BM_SETCHECK, BST_CHECKED, 0);
  }
  const char* captions[] = {"Mode:", "Palette:", "File Size:", "Resolution:"};
  const int rows[] = {280, 304, 327, 350};
  for (int i = 0; i < 4; ++i) FittedLabel(dialog, captions[i], 252, rows[i], 78, 16, 10, 615 + i, kLabelRight);
  CreatePopupSelector(dialog, 332, 279, 164, 19, 4099, kModePopup);
  CreatePopupSelector(dialog, 332, 302, 164, 19, 4100, kPalettePopup);
  SetModeMenuItems(dialog, r);
  FieldWithUnit(dialog, kTargetSizeField, 331, 324, 83, kTargetSizeUnit, 422, 325, 74, 4101);
  const std::int64_t bytes = UncompressedImageBytes(r, r.source->storedWidth, r.source->storedHeight);
  // A byte count above the int32 range leaves targetSize at 0.
  r.targetSize = bytes <= 2147483647 ? std::int32_t(bytes) : 0;
  FieldWithUnit(dialog, kResolutionField, 331, 348, 50, kResolutionUnit, 389, 349, 107, 4098);
  // The field keeps the exact resolution in its pixels-per-inch slot, while the text shown may be
  // rounded.
  if (NumberFieldRecord* field = NumberFieldRecordOf(GetDlgItem(dialog, kResolutionField)))
    field->values[kUnitPixelsPerInch] = r.resolution;
  const double whole = std::trunc(r.resolution);
  // 72.0 and 72.04 both show as "72", since neither passes whole + 0.05; 72.3 is shown with two
  // decimals after RoundForDisplay.
  const std::string resolution = r.resolution > whole + 0.05 ? FormatNumber("%.2f", RoundForDisplay(r.resolution))
                                                              : FormatNumber("%.0f", r.resolution);
  SetDlgItemTextA(dialog, kResolutionField, resolution.c_str());
  CreateCheckBox(dialog, "Constrain Dimensions", 330, 373, 176, 15, kConstrainDimensionsBox);
  CreateChainPicture(dialog, 503, 331, 22, 31, kDimensionsChain);
  // The proportions chain starts linked with its box checked; the dimensions chain starts unlinked
  // with its box unchecked.
  SetChainLinked(GetDlgItem(dialog, kDimensionsChain), 0);
}

void CreateReadDialogControls(HWND dialog, ReadDialogState& state) {
  ReadDialogRecord& r = *state.record;
  PlaceDialogOver(dialog, HostWindow(), kReadDialogWidth, kReadDialogHeight);
  HFONT font = AttachButtonFont(dialog);
  CreatePushButton(dialog, font, "Open", 542, 300, 78, 27, kOpenButton, true);
  CreatePushButton(dialog, font, "Cancel", 542, 333, 78, 27, kReadCancelButton, false);
  CreatePushButton(dialog, font, "Help", 542, 367, 78, 27, kReadHelpButton, false);
  // The working crop starts as the whole stored image, at scale 1 and the source's resolution.
  r.cropLeft = 0;
  r.cropTop = 0;
  r.cropRight = r.source->storedWidth;
  r.cropBottom = r.source->storedHeight;
  r.workingScale = r.horizontalScale = r.verticalScale = 1.0;
  r.resolution = r.source->horizontalResolution;
  r.modeKey = r.request->modeKey;
  // The record holds the source as const, but the flag is written into the caller's SourceInfo.
  // Set to 1 here, it makes the scripting box always start checked.
  SourceInfo* source = const_cast<SourceInfo*>(r.source);
  source->saveScriptingParameters = 1;
  CreateSourcePanel(dialog, r);
  CreateCropPanel(dialog, font, r);
  CreateScalePanel(dialog, font, r);
  CreateLogoButton(dialog, 293, 115, kReadLogo);
  CreateThumbnailItem(dialog, 440, 118, 125, 125, kPreviewItem, &r);
  CreateCheckBox(dialog, "", 10, 401, 196, 15, kSaveScriptingBox);
  SendDlgItemMessageA(dialog, kSaveScriptingBox, BM_SETCHECK, source->saveScriptingParameters ? BST_CHECKED : BST_UNCHECKED,
                      0);
  // The box has empty text; its caption is a separate label with id 0.
  Label(dialog, "Save Scripting Parameters", 26, 402, 196, 17, 8, 0, kLabelLeft);
}

void Paint(HDC dc, ReadDialogState& state) {
  DibResource* p = state.pictures;
  // The background comes first, then the pictures and frames; WS_CLIPCHILDREN, set at
  // initialisation, keeps this painting out of the child controls.
  TileDialogBackground(dc, kReadDialogWidth, kReadDialogHeight);
  DrawDibAnded(dc, 293, 8, &p[kHeader]);
  DrawMaskedDib(dc, 225, 49, &p[kMiddleImage], &p[kMiddleMask]);
  DrawMaskedDib(dc, 520, 235, &p[kPreviewImage], &p[kPreviewMask]);
  DrawMaskedDib(dc, 21, 34, &p[kSourceImage], &p[kSourceMask]);
  DrawSunkenFrame(dc, 12, 15, 264, 133);
  DrawSunkenFrame(dc, 12, 157, 417, 101);
  DrawSunkenFrame(dc, 12, 267, 522, 127);
}

void ChooseMode(HWND dialog, ReadDialogState& state, int command) {
  const ModeKey key = ModeKey(ModeMenuId(command));
  HWND palette = GetDlgItem(dialog, kPalettePopup);
  // The palette pop-up is usable only for the three indexed modes.
  if (IsIndexedChoice(key)) {
    EnablePopupSelector(palette);
  } else {
    DisablePopupSelector(palette);
  }
  state.record->modeKey = key;
  UpdatingGuard guard(state);
  // The size estimate and the target-size field are refreshed while the UpdatingGuard is alive.
  EstimateAndShow(dialog, state);
  UpdateTargetSizeField(dialog, *state.record);
}

void ChoosePalette(HWND dialog, int command) {
  if (command != kCustomPaletteCommand) return;
  char path[351] = {};
  char name[257] = {};
  OPENFILENAMEA chooser{};
  chooser.lStructSize = sizeof chooser;
  chooser.hwndOwner = dialog;
  // The string literal's own terminating zero supplies the second zero that ends the filter list.
  chooser.lpstrFilter = "Colour tables (*.act)\0*.act\0";
  chooser.lpstrFile = path;
  // Leaving the last byte out keeps both buffers zero-terminated; a path longer than 255 is
  // refused later by TakeChosenPalette.
  chooser.nMaxFile = sizeof path - 1;
  chooser.lpstrFileTitle = name;
  chooser.nMaxFileTitle = sizeof name - 1;
  chooser.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  // When the chooser is cancelled or fails, null is passed and the optimal palette is selected
  // again.
  TakeChosenPalette(dialog, GetOpenFileNameA(&chooser) ? path : nullptr);
}

void SelectSpeed(HWND dialog, ReadDialogRecord& r, int radio) {
  // Only the other two radios are unchecked here; this relies on the three radio ids being
  // consecutive.
  r.request->scaleMethod = radio == kSpeedHqRadio ? kScaleHq : radio == kSpeedFastRadio ? kScaleFast : kScaleTurbo;
  for (int other = kSpeedHqRadio; other <= kSpeedTurboRadio; ++other)
    if (other != radio) SendDlgItemMessageA(dialog, other, BM_SETCHECK, BST_UNCHECKED, 0);
}

// The percent a scale field shows when its unit is percent and it is not 100, else 0.
float PercentOf(HWND dialog, int field, int popup) {
  // A percent unit with "50" gives 50; "100", text that is not a number, or any other unit gives
  // 0.
  if (PopupSelection(GetDlgItem(dialog, popup)) != UnitMenuId(kUnitPercent)) return 0;
  char text[kOpenTextMaxLength + 1] = {};
  GetDlgItemTextA(dialog, field, text, int(sizeof text));
  const double value = std::strtod(text, nullptr);
  return value == 100 ? 0.0f : float(value);
}

void Open(HWND dialog, ReadDialogState& state) {
  ReadDialogRecord& r = *state.record;
  const bool constrained = IsBoxChecked(dialog, kConstrainProportionsBox);
  // On invalid input the dialog stays open and nothing is written to the request.
  if (!ValidateReadDialog(r, constrained)) return;
  SourceInfo* source = const_cast<SourceInfo*>(r.source);
  source->saveScriptingParameters = state.saveScripting ? 1 : 0;
  double width = 0, height = 0;
  ReadDialogOutputSize(r, constrained, &width, &height);
  ReadRequest& q = *r.request;
  q.outputWidth = std::int16_t(width);  // validated: 1 to 32767
  q.outputHeight = std::int16_t(height);
  q.widthPercent = PercentOf(dialog, kScaleWidthField, kScaleWidthUnit);
  q.heightPercent = PercentOf(dialog, kScaleHeightField, kScaleHeightUnit);
  q.cropLeft = std::int16_t(r.cropLeft);
  q.cropRight = std::int16_t(r.cropRight);
  q.cropTop = std::int16_t(r.cropTop);
  q.cropBottom = std::int16_t(r.cropBottom);
  q.horizontalResolution = q.verticalResolution = r.resolution;
  q.modeKey = r.modeKey;
  // An indexed mode chosen as optimal becomes system or custom according to the palette pop-up.
  if (r.modeKey == kModeIndexedOptimal) {
    const int palette = PopupSelection(GetDlgItem(dialog, kPalettePopup));
    if (palette == kSystemPaletteCommand) q.modeKey = kModeIndexedSystem;
    if (palette == kCustomPaletteCommand) q.modeKey = kModeIndexedCustom;
  }
  // While remembering is on, the current unit pop-ups are saved for the next dialog; otherwise the
  // saved ones stay unchanged.
  if (g_remembered.remember) {
    for (int i = 0; i < kRememberedUnitCount; ++i)
      g_remembered.commands[i] = PopupSelection(GetDlgItem(dialog, kRememberedUnitPopups[i]));
  }
  EndDialog(dialog, kDialogAccepted);
}

void Command(HWND dialog, ReadDialogState& state, int id, int code, LPARAM lParam) {
  ReadDialogRecord& r = *state.record;
  switch (id) {
    case kOpenButton:
      Open(dialog, state);
      return;
    case kReadCancelButton:
      EndDialog(dialog, kDialogCancelled);
      return;
    case kSaveScriptingBox:
      state.saveScripting = IsBoxChecked(dialog, kSaveScriptingBox);
      return;
    case kReadHelpButton:
      OpenHelpContents(dialog);
      return;
    case kSourceWidthUnit:
      // For the unit pop-ups, lParam carries the chosen command.
      ShowSourceLength(dialog, kSourceWidthText, int(lParam), r.source->storedWidth, r);
      return;
    case kSourceHeightUnit:
      ShowSourceLength(dialog, kSourceHeightText, int(lParam), r.source->storedHeight, r);
      return;
    case kSourceResolutionUnit: {
      // The resolution is stored in pixels per inch and converted into the chosen unit.
      const double value = ConvertUnits(r.source->horizontalResolution, kUnitPixelsPerInch, UnitMenuId(int(lParam)),
                                        r.source->horizontalResolution, 0, 0);
      SetStaticText(GetDlgItem(dialog, kSourceResolutionText), SourceNumberText(value).c_str());
      return;
    }
    case kSpeedHqRadio:
    case kSpeedFastRadio:
    case kSpeedTurboRadio:
      SelectSpeed(dialog, r, id);
      return;
    case kModePopup:
      ChooseMode(dialog, state, int(lParam));
      return;
    case kPalettePopup:
      ChoosePalette(dialog, int(lParam));
      return;
    case kPreviewItem:
      // The preview item's notification code tells that its crop frame was dragged.
      if (code == kPreviewCropDragged) FollowDraggedCrop(dialog, state);
      return;
    default:
      // The field links; anything else, the standard OK and Cancel too, does nothing, so
      // the Escape key leaves the dialog open.
      FieldLinkCommand(dialog, state, id, code, lParam);
      return;
  }
}

LRESULT ReadDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // This is null until WM_INITDIALOG stores the state.
  ReadDialogState* state = ReadDialogStateOf(dialog);
  switch (message) {
    case WM_INITDIALOG: {
      // The state is stored in DWLP_USER, where ReadDialogStateOf finds it again.
      state = new ReadDialogState;
      state->record = reinterpret_cast<ReadDialogRecord*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
      // A picture that fails to load leaves a record that draws nothing.
      for (int i = 0; i < kReadPictureCount; ++i) LoadDibResource(dialog, kPictureIds[i], &state->pictures[i]);
      // While building is set, WM_COMMAND messages raised during control creation never reach
      // Command.
      state->building = true;
      CreateReadDialogControls(dialog, *state);
      state->building = false;
      state->updating = false;
      state->saveScripting = state->record->source->saveScriptingParameters != 0;
      SetWindowLongPtrA(dialog, GWL_STYLE, GetWindowLongPtrA(dialog, GWL_STYLE) | WS_CLIPCHILDREN);
      // These are sent after building is cleared, so Command receives both Resets and writes the
      // start values.
      SendMessageA(dialog, WM_COMMAND, kCropResetButton, 0);
      SendMessageA(dialog, WM_COMMAND, kScaleResetButton, 0);
      // The remembered units are applied last, after the Resets.
      for (int i = 0; i < kRememberedUnitCount; ++i)
        SelectPopupItem(GetDlgItem(dialog, kRememberedUnitPopups[i]), g_remembered.commands[i]);
      return TRUE;
    }
    case WM_KEYUP:
      // Releasing the Return key acts as the Open button.
      if (wParam == VK_RETURN) SendMessageA(dialog, WM_COMMAND, kOpenButton, 0);
      return TRUE;
    case WM_LBUTTONDOWN:
      // A click with both Ctrl and Shift held toggles remembering.
      if ((wParam & (MK_SHIFT | MK_CONTROL)) == (MK_SHIFT | MK_CONTROL)) g_remembered.remember = !g_remembered.remember;
      return TRUE;
    case WM_COMMAND:
      if (state != nullptr && !state->building) Command(dialog, *state, LOWORD(wParam), HIWORD(wParam), lParam);
      return TRUE;
    default:
      // Every other message goes to StateDialogMessage, together with Paint and the picture count.
      return StateDialogMessage(dialog, message, wParam, state, Paint, kReadPictureCount);
  }
}

}  // namespace

RememberedDialogChoices& RememberedChoices() { return g_remembered; }
void ResetRememberedChoices() { g_remembered = kFreshChoices; }

ReadDialogRecord* ReadDialogRecordOf(HWND dialog) {
  // Any window whose dialog procedure is not ReadDialogProc gives null.
  if (GetWindowLongPtrA(dialog, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(ReadDialogProc)) return nullptr;
  const ReadDialogState* state = ReadDialogStateOf(dialog);
  return state != nullptr ? state->record : nullptr;
}

void TakeChosenPalette(HWND dialog, const char* path) {
  ReadDialogState* state = ReadDialogStateOf(dialog);
  HWND popup = GetDlgItem(dialog, kPalettePopup);
  const std::size_t length = path != nullptr ? std::strlen(path) : 0;
  // Refused: a cancelled chooser, an empty path, or one longer than the 255 its length byte can
  // count.
  if (state == nullptr || path == nullptr || length == 0 || length > kPaletteNameMax) {
    // Cancelled, or a path the request cannot hold: back to the optimal palette.
    SelectPopupItem(popup, kOptimalPaletteCommand);
    RenamePopupItem(popup, kCustomPaletteCommand, kCustomPaletteText);
    return;
  }
  HostFileSpec& palette = state->record->request->paletteFile;
  // A path of 8 characters is stored as name[0] = 8, the characters in name[1] to name[8], and a
  // zero in name[9].
  palette.name[0] = std::uint8_t(length);
  std::memcpy(palette.name + 1, path, length);
  palette.name[length + 1] = 0;
  const char* slash = std::strrchr(path, '\\');
  // The item shows the custom text followed by the part after the last backslash, in quotes.
  const std::string text = std::string(kCustomPaletteText) + " \"" + (slash != nullptr ? slash + 1 : path) + "\"";
  RenamePopupItem(popup, kCustomPaletteCommand, text.c_str());
  if (HMENU menu = PopupMenuOf(popup)) CheckMenuItem(menu, kCustomPaletteCommand, MF_BYCOMMAND | MF_CHECKED);
}

int ShowReadDialog(ReadRequest* request, SourceInfo* source, const FormatState* stateCopy) {
  RegisterThumbnailItem();
  // Discards any failure left over from an earlier dialog, so only one from this run can be taken
  // afterwards.
  TakeProcedureFailure();
  ReadDialogRecord record{};
  record.request = request;
  record.source = source;
  record.stateCopy = stateCopy;
  const INT_PTR result = RunLibraryDialog("READDLG", HostWindow(), ReadDialogProc, reinterpret_cast<LPARAM>(&record));
  // Any other result, kDialogFailed among them, becomes -1.
  return result == kDialogAccepted || result == kDialogCancelled ? int(result) : -1;
}

void RunReadDialog(ReadRequest* request, SourceInfo* source, const FormatState& state) {
  // The dialog receives a copy that lives until the call returns.
  const FormatState copy = state;
  TakeDialogAnswer(ShowReadDialog(request, source, &copy), kUnit, 91, 94);
}

INT_PTR CALLBACK ReadDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardDialogProcedure(ReadDialogMessage, dialog, message, wParam, lParam);
}

}  // namespace ov::format
