// The open dialog's linked number fields: each shows one value of the dialog's record in a
// unit the user picks, and a change in one brings the record and the others in line. Writing
// a field raises its change notification as typing does, so every write runs the field's
// handler, which derives its value from the written text again. A handler that writes other
// fields holds the updating guard while it does; under the guard handlers do only their own
// part, which keeps the chain one level deep. Windows only.
#pragma once

#include <windows.h>

#include "plugin/format/dialogs/DibDrawing.h"
#include "plugin/format/dialogs/ReadDialogLogic.h"

namespace ov::format {

constexpr int kReadPictureCount = 7;

// What a running open dialog keeps in its user data.
struct ReadDialogState {
  ReadDialogRecord* record = nullptr;
  bool building = false;  // controls being created: their notifications are ignored
  bool updating = false;  // the updating guard
  bool saveScripting = true;
  DibResource pictures[kReadPictureCount];
};
ReadDialogState* ReadDialogStateOf(HWND dialog);

// Sets the guard for its lifetime, then puts it back as it was.
class UpdatingGuard {
 public:
  explicit UpdatingGuard(ReadDialogState& state) : state_(state), previous_(state.updating) { state.updating = true; }
  ~UpdatingGuard() { state_.updating = previous_; }
  UpdatingGuard(const UpdatingGuard&) = delete;
  UpdatingGuard& operator=(const UpdatingGuard&) = delete;

 private:
  ReadDialogState& state_;
  bool previous_;
};

bool IsBoxChecked(HWND dialog, int id);

// Field writers.
void UpdateCropWidthField(HWND dialog, const ReadDialogRecord& record);
void UpdateCropHeightField(HWND dialog, const ReadDialogRecord& record);
void UpdateCropLeftField(HWND dialog, const ReadDialogRecord& record);
void UpdateCropRightField(HWND dialog, const ReadDialogRecord& record);
void UpdateCropTopField(HWND dialog, const ReadDialogRecord& record);
void UpdateCropBottomField(HWND dialog, const ReadDialogRecord& record);
void UpdateScaleWidthField(HWND dialog, const ReadDialogRecord& record);
void UpdateScaleHeightField(HWND dialog, const ReadDialogRecord& record);
void UpdateTargetSizeField(HWND dialog, const ReadDialogRecord& record);
void UpdateResolutionField(HWND dialog, const ReadDialogRecord& record);

// The estimate of the target size; one beyond int32 empties both scale fields.
void EstimateAndShow(HWND dialog, ReadDialogState& state);

// Gives a number field its display unit (an index of DisplayUnits.h).
void SetFieldUnit(HWND dialog, int id, int unit);
int FieldUnit(HWND dialog, int id);

// A command for one of the field-link controls (fields, their unit pop-ups, the Reset
// buttons, the constraint boxes); false when the id is not one of them.
bool FieldLinkCommand(HWND dialog, ReadDialogState& state, int id, int code, LPARAM lParam);

// The preview dragged the record's crop: the crop and scale fields follow it.
void FollowDraggedCrop(HWND dialog, ReadDialogState& state);

}  // namespace ov::format
