/*
 * Runs the save-options dialog: ShowSaveDialog passes a SaveDialogPair to the template, and
 * SaveDialogProc routes every message through GuardDialogProcedure to SaveDialogMessage. On
 * WM_INITDIALOG the pair is copied into a new SaveState kept in DWLP_USER, the controls are built
 * and five pictures are loaded for Paint. Save writes the Lossless radio's state into the caller's
 * encode-method key; Cancel leaves it untouched. The two radios clear each other and swap the
 * explanation text. The extra-channels switch toggles a module-wide flag, and SaveState::switching
 * keeps the dialog's own check-mark update from counting as a second toggle.
 */
#include "plugin/format/dialogs/SaveDialog.h"

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/dialogs/DialogSupport.h"
#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/dialogs/DrawingHelpers.h"
#include "plugin/format/dialogs/ProcedureGuard.h"
#include "plugin/format/dialogs/ShellSeam.h"
#include "plugin/format/dialogs/controls/LogoButton.h"
#include "plugin/format/dialogs/controls/StaticText.h"
#include "plugin/format/dialogs/controls/ToggleButtons.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "Interface";
constexpr int kExplanationMaxLength = 2047;

// Module-wide rather than per dialog, so the choice carries over from one showing of the dialog to
// the next.
bool g_dropExtraChannels = false;

enum Picture { kHeader, kTopImage, kTopMask, kSideImage, kSideMask, kPictureCount };
// Resource ids in Picture order, loaded in that order into SaveState::pictures.
constexpr int kPictureIds[kPictureCount] = {17200, 17204, 17205, 17606, 17607};

struct SaveState {
  SaveDialogPair pair{};
  DibResource pictures[kPictureCount];
  bool switching = false;  // the dialog itself is setting 207's check mark
};

// Null until WM_INITDIALOG stores the state; each caller handles that case.
SaveState* StateOf(HWND dialog) { return reinterpret_cast<SaveState*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

// Drawn back to front: the tiled background first, then the header and the masked pictures over
// it.
void Paint(HDC dc, SaveState& state) {
  TileDialogBackground(dc, kSaveDialogWidth, kSaveDialogHeight);
  DrawDibAnded(dc, 24, 10, &state.pictures[kHeader]);
  DrawMaskedDib(dc, 121, 106, &state.pictures[kTopImage], &state.pictures[kTopMask]);
  DrawSunkenFrame(dc, 18, 126, 294, 153);
  DrawMaskedDib(dc, 290, 188, &state.pictures[kSideImage], &state.pictures[kSideMask]);
}

// Sets 207's check mark to the flag without it counting as a switch.
void ShowDropSwitch(SaveState& state, HWND control) {
  if (control == nullptr) return;
  state.switching = true;
  SendMessageA(control, BM_SETCHECK, DropExtraChannels() ? BST_CHECKED : BST_UNCHECKED, 0);
  state.switching = false;
}

void Explain(HWND dialog, int textId) {
  SetStaticText(GetDlgItem(dialog, kExplanationLabel), LibraryString(textId, kExplanationMaxLength).c_str());
}

LRESULT SaveDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SaveState* state = StateOf(dialog);
  switch (message) {
    case WM_INITDIALOG: {
      state = new SaveState;
      state->pair = *reinterpret_cast<const SaveDialogPair*>(lParam);
      // Stored before any controls are created, so messages sent during creation already find the
      // state.
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
      CreateSaveDialogControls(dialog, state->pair);
      for (int i = 0; i < kPictureCount; ++i) LoadDibResource(dialog, kPictureIds[i], &state->pictures[i]);
      // The template's switch reads as the flag stands, never unchecked while it is on.
      ShowDropSwitch(*state, GetDlgItem(dialog, kDropExtraChannelsSwitch));
      return TRUE;
    }
    case WM_COMMAND:
      // Commands that arrive before the state exists are swallowed.
      if (state == nullptr) return TRUE;
      switch (LOWORD(wParam)) {
        // Anything but a checked Lossless radio, including neither radio checked, is saved as
        // Visually Lossless.
        case kSaveButton:
          *state->pair.encodeMethod =
              SendDlgItemMessageA(dialog, kLosslessRadio, BM_GETCHECK, 0, 0) == 1 ? kEncodeLossless
                                                                                   : kEncodeVisuallyLossless;
          EndDialog(dialog, kDialogAccepted);
          break;
        case kSaveCancelButton:
          EndDialog(dialog, kDialogCancelled);
          break;
        case kLosslessRadio:
          Explain(dialog, kLosslessText);
          // Each radio clears the other here rather than relying on automatic grouping.
          SendDlgItemMessageA(dialog, kVisuallyLosslessRadio, BM_SETCHECK, BST_UNCHECKED, 0);
          break;
        case kVisuallyLosslessRadio:
          Explain(dialog, kVisuallyLosslessText);
          SendDlgItemMessageA(dialog, kLosslessRadio, BM_SETCHECK, BST_UNCHECKED, 0);
          break;
        case kDropExtraChannelsSwitch:
          // Setting the check mark notifies again; that echo is not a second switch.
          if (state->switching) break;
          SetDropExtraChannels(!DropExtraChannels());
          // lParam carries the notifying control's handle; when it is 0, the switch is looked up
          // by its id.
          ShowDropSwitch(*state,
                         lParam != 0 ? reinterpret_cast<HWND>(lParam) : GetDlgItem(dialog, kDropExtraChannelsSwitch));
          break;
        case kSaveHelpButton:
          OpenHelpContents(dialog);
          break;
        default:
          break;  // the standard OK and Cancel too: Escape leaves the dialog open
      }
      return TRUE;
    default:
      // Every other message, painting included, goes to the shared handler together with this
      // dialog's Paint and its picture count.
      return StateDialogMessage(dialog, message, wParam, state, Paint, kPictureCount);
  }
}

}  // namespace

bool DropExtraChannels() { return g_dropExtraChannels; }
void SetDropExtraChannels(bool on) { g_dropExtraChannels = on; }

void CreateSaveDialogControls(HWND dialog, const SaveDialogPair& pair) {
  PlaceDialogOver(dialog, HostWindow(), kSaveDialogWidth, kSaveDialogHeight);
  HFONT font = AttachButtonFont(dialog);
  CreatePushButton(dialog, font, "Save", 358, 248, 103, 28, kSaveButton, true);
  CreatePushButton(dialog, font, "Cancel", 362, 286, 94, 24, kSaveCancelButton, false);
  CreatePushButton(dialog, font, "Help", 362, 314, 94, 24, kSaveHelpButton, false);
  CreateRadioButton(dialog, "Lossless", 31, 152, 77, 16, kLosslessRadio);
  CreateRadioButton(dialog, "Visually Lossless", 31, 179, 170, 16, kVisuallyLosslessRadio);
  CreateStaticText(dialog, "Encoding:", 23, 132, 74, 16, 8, kEncodingLabel, 0);
  // The explanation label's box is fixed by the initial choice; later radio clicks change only its
  // text.
  const bool lossless = *pair.encodeMethod == kEncodeLossless;
  SendDlgItemMessageA(dialog, lossless ? kLosslessRadio : kVisuallyLosslessRadio, BM_SETCHECK, BST_CHECKED, 0);
  const std::string explanation = LibraryString(lossless ? kLosslessText : kVisuallyLosslessText, kExplanationMaxLength);
  if (lossless) {
    CreateStaticText(dialog, explanation.c_str(), 56, 208, 249, 66, 8, kExplanationLabel, 0);
  } else {
    CreateStaticText(dialog, explanation.c_str(), 56, 222, 225, 52, 8, kExplanationLabel, 0);
  }
  CreateLogoButton(dialog, 188, 308, kSaveLogo);
}

int ShowSaveDialog(HostFourCC* encodeMethod, std::int32_t word) {
  RegisterCheckBox();  // the template's switch is one
  TakeProcedureFailure();
  SaveDialogPair pair{encodeMethod, word};
  const INT_PTR result = RunLibraryDialog("SAVEDLG", HostWindow(), SaveDialogProc, reinterpret_cast<LPARAM>(&pair));
  // Any result other than the two end codes becomes -1.
  return result == kDialogAccepted || result == kDialogCancelled ? int(result) : -1;
}

void RunSaveDialog(HostFourCC* encodeMethod, std::int32_t word) {
  TakeDialogAnswer(ShowSaveDialog(encodeMethod, word), kUnit, 71, 74);
}

INT_PTR CALLBACK SaveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardDialogProcedure(SaveDialogMessage, dialog, message, wParam, lParam);
}

}  // namespace ov::format
