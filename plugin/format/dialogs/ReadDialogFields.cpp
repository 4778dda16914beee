/*
 * Keeps the open dialog's crop, scale, target-size and resolution fields in step with its record.
 * FieldLinkCommand routes each control notification. A field's change goes to its handler, which
 * reads the text into the record in pixels, bytes or pixels per inch, then, if the guard is clear,
 * rewrites the fields that depend on it. A unit pop-up gives a field its new unit and rewrites it
 * from the record. The resolution field also keeps a value for each unit in its NumberFieldRecord,
 * so a unit change converts from the last value rather than from the text.
 */
#include "plugin/format/dialogs/ReadDialogFields.h"

#include <cmath>
#include <cstdio>

#include "plugin/format/dialogs/ReadDialog.h"
#include "plugin/format/dialogs/ThumbnailItem.h"
#include "plugin/format/dialogs/controls/ChainPicture.h"
#include "plugin/format/dialogs/controls/NumberField.h"
#include "plugin/format/dialogs/controls/PopupSelector.h"
#include "plugin/format/units/DisplayUnits.h"

namespace ov::format {

namespace {

// Crop values stay well inside int32 so that their differences do too.
constexpr double kPixelLimit = 1e9;
// Upper bound for a target size in bytes, checked before the value is cast to int32.
constexpr double kInt32Max = 2147483647.0;

// Taken in double and possibly negative: left 500, right 200 gives -300, which the width writer
// shows as an empty field.
double CropWidth(const ReadDialogRecord& r) { return double(r.cropRight) - double(r.cropLeft); }
double CropHeight(const ReadDialogRecord& r) { return double(r.cropBottom) - double(r.cropTop); }
// The source's stored size is the base that percent units of the crop fields refer to.
double SourceWidth(const ReadDialogRecord& r) { return r.source->storedWidth; }
double SourceHeight(const ReadDialogRecord& r) { return r.source->storedHeight; }

// A pixel position read from a field, rounded for display and truncated, inside the limit.
std::int32_t ToPixel(double value) {
  // Rounding before truncation lets a reading that displays as a whole number keep that number.
  const double v = std::trunc(RoundForDisplay(value));
  // NaN is the only value unequal to itself; it becomes 0 instead of reaching an undefined cast.
  if (!(v == v)) return 0;
  // The clamp also catches infinities: 5e9 or +inf becomes 1e9.
  return std::int32_t(std::fmax(-kPixelLimit, std::fmin(kPixelLimit, v)));
}

std::string FieldText(HWND dialog, int id) {
  // GetDlgItemTextA cuts longer text to fit the 128-char buffer, so an overlong entry is read cut
  // short.
  char text[128] = {};
  GetDlgItemTextA(dialog, id, text, int(sizeof text));
  return text;
}

void SetFieldText(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }

// Writes a value held in recordUnit (pixels, bytes or pixels per inch) in the field's unit.
void WriteField(HWND dialog, int id, const ReadDialogRecord& record, double value, int recordUnit, double base) {
  const int unit = FieldUnit(dialog, id);
  // For percent, ConvertUnits gives a fraction of base, which is shown times 100: 600 pixels over
  // a base of 400 shows as 150. A non-finite result leaves the field empty.
  double shown = ConvertUnits(value, recordUnit, unit, record.resolution, base, kUnitPixels);
  if (unit == kUnitPercent) shown *= 100;
  SetFieldText(dialog, id, std::isfinite(shown) ? FieldNumberText(shown).c_str() : "");
}

// The field's number in recordUnit.
double ReadField(HWND dialog, int id, const ReadDialogRecord& record, int recordUnit, double base) {
  const int unit = FieldUnit(dialog, id);
  double value = ReadFieldNumber(FieldText(dialog, id).c_str());
  if (unit == kUnitPercent) value /= 100;
  // A percent of pixels taken straight: through inches and back, 150 % of 400 pixels came
  // out a hair below 600 and Open truncated it to 599.
  if (unit == kUnitPercent && recordUnit == kUnitPixels) return value * base;
  // Other units go through ConvertUnits with the record's current resolution.
  return ConvertUnits(value, unit, recordUnit, record.resolution, base, kUnitPixels);
}

void SendPreviewEdge(HWND dialog, PreviewEdge edge, std::int32_t value) {
  if (HWND preview = GetDlgItem(dialog, kPreviewItem)) SendMessageA(preview, kPreviewSetCropEdge, WPARAM(edge), value);
}

void EmptyScaleFields(HWND dialog, ReadDialogState& state) {
  // Held so that the scale handlers, which return at once under the guard, leave the record's
  // scales untouched.
  UpdatingGuard guard(state);
  SetFieldText(dialog, kScaleWidthField, "");
  SetFieldText(dialog, kScaleHeightField, "");
}

// The crop fields' own parts: the record's value from the text, and the preview's edge.
void OnCropWidth(HWND dialog, ReadDialogState& state) {
  ReadDialogRecord& r = *state.record;
  // The dialog empties the field to show a crop it cannot take; that says nothing of the crop.
  if (state.updating && FieldText(dialog, kCropWidthField).empty()) return;
  // The right edge follows from the left edge plus the width, clamped by ToPixel: left 50 with 200
  // pixels typed gives right 250.
  r.cropRight = ToPixel(r.cropLeft + ReadField(dialog, kCropWidthField, r, kUnitPixels, SourceWidth(r)));
  // A write by the dialog stops here, once the record has taken the value.
  if (state.updating) return;
  // Order matters: the edge and scale fields depend only on the crop, while the estimate reads the
  // new crop and scale, and the size field then shows that estimate.
  UpdatingGuard guard(state);
  UpdateCropLeftField(dialog, r);
  UpdateCropRightField(dialog, r);
  UpdateScaleWidthField(dialog, r);
  EstimateAndShow(dialog, state);
  UpdateTargetSizeField(dialog, r);
}

// The vertical counterpart of OnCropWidth, on top and bottom.
void OnCropHeight(HWND dialog, ReadDialogState& state) {
  ReadDialogRecord& r = *state.record;
  if (state.updating && FieldText(dialog, kCropHeightField).empty()) return;
  r.cropBottom = ToPixel(r.cropTop + ReadField(dialog, kCropHeightField, r, kUnitPixels, SourceHeight(r)));
  if (state.updating) return;
  UpdatingGuard guard(state);
  UpdateCropTopField(dialog, r);
  UpdateCropBottomField(dialog, r);
  UpdateScaleHeightField(dialog, r);
  EstimateAndShow(dialog, state);
  UpdateTargetSizeField(dialog, r);
}

void OnCropEdge(HWND dialog, ReadDialogState& state, int id) {
  ReadDialogRecord& r = *state.record;
  const bool across = id == kCropLeftField || id == kCropRightField;
  // Left and right use the source width as their percent base; top and bottom use the source
  // height.
  const std::int32_t value = ToPixel(ReadField(dialog, id, r, kUnitPixels, across ? SourceWidth(r) : SourceHeight(r)));
  switch (id) {
    // The preview gets the edge even under the guard, so it also follows edges the dialog writes.
    case kCropLeftField: r.cropLeft = value; SendPreviewEdge(dialog, kPreviewLeft, value); break;
    case kCropRightField: r.cropRight = value; SendPreviewEdge(dialog, kPreviewRight, value); break;
    case kCropTopField: r.cropTop = value; SendPreviewEdge(dialog, kPreviewTop, value); break;
    default: r.cropBottom = value; SendPreviewEdge(dialog, kPreviewBottom, value); break;
  }
  if (state.updating) return;
  UpdatingGuard guard(state);
  // The edge writers write only while the edges are in order. A new left or top may bring them
  // back into order, so the opposite field is rewritten.
  if (id == kCropLeftField) UpdateCropRightField(dialog, r);
  if (id == kCropTopField) UpdateCropBottomField(dialog, r);
  // The crop size, and with it the scaled size, depend on the difference of the edges.
  if (across) {
    UpdateCropWidthField(dialog, r);
    UpdateScaleWidthField(dialog, r);
  } else {
    UpdateCropHeightField(dialog, r);
    UpdateScaleHeightField(dialog, r);
  }
  EstimateAndShow(dialog, state);
  UpdateTargetSizeField(dialog, r);
}

// A scale field typed: the scales follow, unless the guard is set (the dialog wrote it) or
// the value or the crop gives no scale.
void OnScale(HWND dialog, ReadDialogState& state, bool horizontal) {
  // Unlike the crop handlers, the guard is checked before reading, so a value the dialog wrote
  // never returns to the record.
  if (state.updating) return;
  ReadDialogRecord& r = *state.record;
  const int id = horizontal ? kScaleWidthField : kScaleHeightField;
  // Percent here is of the crop: 50 % of a 400-pixel crop is 200 pixels.
  const double pixels = ReadField(dialog, id, r, kUnitPixels, horizontal ? CropWidth(r) : CropHeight(r));
  const bool constrained = IsBoxChecked(dialog, kConstrainProportionsBox);
  if (!ApplyScaleField(&r, horizontal, pixels, constrained)) return;
  UpdatingGuard guard(state);
  EstimateAndShow(dialog, state);
  UpdateTargetSizeField(dialog, r);
  // Constrained, both fields show workingScale, so the other field must be rewritten too.
  if (!constrained) return;
  if (horizontal) {
    UpdateScaleHeightField(dialog, r);
  } else {
    UpdateScaleWidthField(dialog, r);
  }
}

void OnTargetSize(HWND dialog, ReadDialogState& state) {
  ReadDialogRecord& r = *state.record;
  if (FieldText(dialog, kTargetSizeField).empty()) {
    // An emptied size field empties both scale fields under the guard; the record keeps its old
    // target size.
    EmptyScaleFields(dialog, state);
    return;
  }
  // Whole bytes; base 0 because a byte count has no percent base here.
  const double bytes = std::trunc(ReadField(dialog, kTargetSizeField, r, kUnitBytes, 0));
  // Rejects zero, negatives, NaN (every comparison with it is false) and values beyond int32 such
  // as 2.5e9. The record is then left as it was.
  if (!(bytes > 0) || bytes > kInt32Max) return;
  r.targetSize = std::int32_t(bytes);
  if (state.updating) return;
  UpdatingGuard guard(state);
  // With the dimension constraint, the fit keeps the print size, so the resolution field changes
  // with the scales; otherwise only the scales follow.
  if (IsBoxChecked(dialog, kConstrainDimensionsBox)) {
    if (!FitScaleToSizeAtPrintSize(&r)) return;
    UpdateScaleWidthField(dialog, r);
    UpdateScaleHeightField(dialog, r);
    UpdateResolutionField(dialog, r);
  } else {
    if (!FitScaleToSize(&r)) return;
    UpdateScaleWidthField(dialog, r);
    UpdateScaleHeightField(dialog, r);
  }
}

void OnResolution(HWND dialog, ReadDialogState& state) {
  ReadDialogRecord& r = *state.record;
  NumberFieldRecord* field = NumberFieldRecordOf(GetDlgItem(dialog, kResolutionField));
  if (field == nullptr) return;
  const double typed = ReadFieldNumber(FieldText(dialog, kResolutionField).c_str());
  // Stored in the field's current unit, so that ChangeResolutionUnit converts from what was typed.
  if (field->unit >= 0 && field->unit < kUnitCount) field->values[field->unit] = typed;
  // Converted with the old resolution, which a relative unit may need.
  const double perInch = ConvertUnits(typed, field->unit, kUnitPixelsPerInch, r.resolution, 0, 0);
  // Zero, negative, NaN and infinite resolutions never reach the record.
  if (!(perInch > 0) || !std::isfinite(perInch)) return;
  // RescaleForResolution needs the resolution as it was before this change.
  const double previous = r.resolution;
  r.resolution = perInch;
  // Without the dimension constraint, a new resolution changes nothing else.
  if (state.updating || !IsBoxChecked(dialog, kConstrainDimensionsBox)) return;
  UpdatingGuard guard(state);
  if (!RescaleForResolution(&r, previous)) EmptyScaleFields(dialog, state);
  UpdateScaleWidthField(dialog, r);
  UpdateScaleHeightField(dialog, r);
  UpdateTargetSizeField(dialog, r);
}

// The resolution field in a new unit: its last value in the old unit, converted.
void ChangeResolutionUnit(HWND dialog, ReadDialogState& state, int newUnit) {
  NumberFieldRecord* field = NumberFieldRecordOf(GetDlgItem(dialog, kResolutionField));
  if (field == nullptr || newUnit < 0 || newUnit >= kUnitCount) return;
  // A unit outside the table is taken as pixels per inch.
  const int oldUnit = field->unit >= 0 && field->unit < kUnitCount ? field->unit : kUnitPixelsPerInch;
  const double r = ConvertUnits(field->values[oldUnit], oldUnit, newUnit, state.record->resolution, 0, 0);
  char text[400];
  // Two decimals only when the fraction exceeds 0.05: 72.5 shows "72.50", 72.03 shows "72".
  std::snprintf(text, sizeof text, std::trunc(r) < r - 0.05 ? "%.2f" : "%.0f", r);
  // Unit and value are set before the text, so the notification the write raises reads the text in
  // the new unit.
  field->unit = newUnit;
  field->values[newUnit] = r;
  UpdatingGuard guard(state);
  SetFieldText(dialog, kResolutionField, std::isfinite(r) ? text : "");
}

// The whole stored image. The guard stays held while the fields are written, so each field's
// handler only takes its own value back.
void CropReset(HWND dialog, ReadDialogState& state) {
  ReadDialogRecord& r = *state.record;
  UpdatingGuard guard(state);
  r.cropLeft = 0;
  r.cropTop = 0;
  r.cropRight = r.source->storedWidth;
  r.cropBottom = r.source->storedHeight;
  // The estimate goes first; it reads the reset crop, and the size field shows its result.
  EstimateAndShow(dialog, state);
  UpdateTargetSizeField(dialog, r);
  UpdateCropLeftField(dialog, r);
  UpdateCropRightField(dialog, r);
  UpdateCropTopField(dialog, r);
  UpdateCropBottomField(dialog, r);
  UpdateCropWidthField(dialog, r);
  UpdateCropHeightField(dialog, r);
}

void ScaleReset(HWND dialog, ReadDialogState& state) {
  ReadDialogRecord& r = *state.record;
  UpdatingGuard guard(state);
  r.workingScale = r.horizontalScale = r.verticalScale = 1.0;
  // Back to the source's resolution and mode, with the mode pop-up selected to match.
  r.resolution = r.source->horizontalResolution;
  r.modeKey = r.source->modeKey;
  UpdateResolutionField(dialog, r);
  SelectPopupItem(GetDlgItem(dialog, kModePopup), ModeMenuId(int(r.source->modeKey)));
  EstimateAndShow(dialog, state);
  UpdateTargetSizeField(dialog, r);
  UpdateScaleWidthField(dialog, r);
  UpdateScaleHeightField(dialog, r);
}

// The number field whose unit a pop-up sets, 0 for none.
int FieldOfUnitPopup(int popup) {
  switch (popup) {
    case kCropWidthUnit: return kCropWidthField;
    case kCropHeightUnit: return kCropHeightField;
    case kCropLeftUnit: return kCropLeftField;
    case kCropRightUnit: return kCropRightField;
    case kCropTopUnit: return kCropTopField;
    case kCropBottomUnit: return kCropBottomField;
    case kScaleWidthUnit: return kScaleWidthField;
    case kScaleHeightUnit: return kScaleHeightField;
    case kTargetSizeUnit: return kTargetSizeField;
    default: return 0;
  }
}

// Rewrites the field from the record, so a unit change shows the same value in the new unit.
void RewriteField(HWND dialog, int id, const ReadDialogRecord& r) {
  switch (id) {
    case kCropWidthField: UpdateCropWidthField(dialog, r); break;
    case kCropHeightField: UpdateCropHeightField(dialog, r); break;
    case kCropLeftField: UpdateCropLeftField(dialog, r); break;
    case kCropRightField: UpdateCropRightField(dialog, r); break;
    case kCropTopField: UpdateCropTopField(dialog, r); break;
    case kCropBottomField: UpdateCropBottomField(dialog, r); break;
    case kScaleWidthField: UpdateScaleWidthField(dialog, r); break;
    case kScaleHeightField: UpdateScaleHeightField(dialog, r); break;
    case kTargetSizeField: UpdateTargetSizeField(dialog, r); break;
    default: break;
  }
}

void FieldChanged(HWND dialog, ReadDialogState& state, int id) {
  switch (id) {
    case kCropWidthField: OnCropWidth(dialog, state); break;
    case kCropHeightField: OnCropHeight(dialog, state); break;
    case kCropLeftField:
    case kCropRightField:
    case kCropTopField:
    case kCropBottomField: OnCropEdge(dialog, state, id); break;
    case kScaleWidthField: OnScale(dialog, state, true); break;
    case kScaleHeightField: OnScale(dialog, state, false); break;
    case kTargetSizeField: OnTargetSize(dialog, state); break;
    case kResolutionField: OnResolution(dialog, state); break;
    default: break;
  }
}

// The four edge ids are contiguous, 513 to 516.
bool IsNumberField(int id) {
  return id == kCropWidthField || id == kCropHeightField || (id >= kCropLeftField && id <= kCropBottomField) ||
         id == kScaleWidthField || id == kScaleHeightField || id == kTargetSizeField || id == kResolutionField;
}

}  // namespace

ReadDialogState* ReadDialogStateOf(HWND dialog) {
  return reinterpret_cast<ReadDialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Only BST_CHECKED (1) counts; an indeterminate state (2) reads as unchecked.
bool IsBoxChecked(HWND dialog, int id) { return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == 1; }

void SetFieldUnit(HWND dialog, int id, int unit) {
  // A control without a number-field record keeps no unit, so the call does nothing.
  if (NumberFieldRecord* field = NumberFieldRecordOf(GetDlgItem(dialog, id))) field->unit = unit;
}

int FieldUnit(HWND dialog, int id) {
  const NumberFieldRecord* field = NumberFieldRecordOf(GetDlgItem(dialog, id));
  // Pixels when the control has no number-field record.
  return field != nullptr ? field->unit : kUnitPixels;
}

void UpdateCropWidthField(HWND dialog, const ReadDialogRecord& r) {
  const double width = CropWidth(r);
  // The field is emptied when the crop is inverted, starts left of 0 or is wider than the source.
  // OnCropWidth ignores that empty text under the guard.
  if (0 <= width && r.cropLeft >= 0 && width <= SourceWidth(r)) {
    WriteField(dialog, kCropWidthField, r, width, kUnitPixels, SourceWidth(r));
  } else {
    SetFieldText(dialog, kCropWidthField, "");
  }
}

void UpdateCropHeightField(HWND dialog, const ReadDialogRecord& r) {
  const double height = CropHeight(r);
  if (0 <= height && r.cropTop >= 0 && height <= SourceHeight(r)) {
    WriteField(dialog, kCropHeightField, r, height, kUnitPixels, SourceHeight(r));
  } else {
    SetFieldText(dialog, kCropHeightField, "");
  }
}

void UpdateCropLeftField(HWND dialog, const ReadDialogRecord& r) {
  // Out of order or out of range, the edge field keeps its old text rather than being emptied.
  if (0 <= r.cropLeft && r.cropLeft < r.cropRight && r.cropLeft < r.source->storedWidth)
    WriteField(dialog, kCropLeftField, r, r.cropLeft, kUnitPixels, SourceWidth(r));
}

void UpdateCropRightField(HWND dialog, const ReadDialogRecord& r) {
  if (0 <= r.cropRight && r.cropRight > r.cropLeft && r.cropRight <= r.source->storedWidth)
    WriteField(dialog, kCropRightField, r, r.cropRight, kUnitPixels, SourceWidth(r));
}

void UpdateCropTopField(HWND dialog, const ReadDialogRecord& r) {
  if (0 <= r.cropTop && r.cropTop < r.cropBottom && r.cropTop < r.source->storedHeight)
    WriteField(dialog, kCropTopField, r, r.cropTop, kUnitPixels, SourceHeight(r));
}

void UpdateCropBottomField(HWND dialog, const ReadDialogRecord& r) {
  if (0 <= r.cropBottom && r.cropBottom > r.cropTop && r.cropBottom <= r.source->storedHeight)
    WriteField(dialog, kCropBottomField, r, r.cropBottom, kUnitPixels, SourceHeight(r));
}

void UpdateScaleWidthField(HWND dialog, const ReadDialogRecord& r) {
  // Constrained, both axes use workingScale: a 400-pixel crop at 1.5 shows 600.
  const double scale = IsBoxChecked(dialog, kConstrainProportionsBox) ? r.workingScale : r.horizontalScale;
  WriteField(dialog, kScaleWidthField, r, CropWidth(r) * scale, kUnitPixels, CropWidth(r));
}

void UpdateScaleHeightField(HWND dialog, const ReadDialogRecord& r) {
  const double scale = IsBoxChecked(dialog, kConstrainProportionsBox) ? r.workingScale : r.verticalScale;
  WriteField(dialog, kScaleHeightField, r, CropHeight(r) * scale, kUnitPixels, CropHeight(r));
}

void UpdateTargetSizeField(HWND dialog, const ReadDialogRecord& r) {
  WriteField(dialog, kTargetSizeField, r, r.targetSize, kUnitBytes, 0);
}

void UpdateResolutionField(HWND dialog, const ReadDialogRecord& r) {
  WriteField(dialog, kResolutionField, r, r.resolution, kUnitPixelsPerInch, 0);
}

void EstimateAndShow(HWND dialog, ReadDialogState& state) {
  if (!EstimateTargetSize(state.record)) EmptyScaleFields(dialog, state);
}

bool FieldLinkCommand(HWND dialog, ReadDialogState& state, int id, int code, LPARAM lParam) {
  // Only EN_CHANGE reaches a handler; every other notification from a number field is taken
  // without action.
  if (IsNumberField(id)) {
    if (code == EN_CHANGE) FieldChanged(dialog, state, id);
    return true;
  }
  const ReadDialogRecord& r = *state.record;
  if (const int field = FieldOfUnitPopup(id)) {
    // lParam carries the command chosen in the pop-up, which UnitMenuId maps to a unit index.
    SetFieldUnit(dialog, field, UnitMenuId(int(lParam)));
    UpdatingGuard guard(state);
    RewriteField(dialog, field, r);
    return true;
  }
  switch (id) {
    case kResolutionUnit:
      ChangeResolutionUnit(dialog, state, UnitMenuId(int(lParam)));
      return true;
    case kCropResetButton:
      CropReset(dialog, state);
      return true;
    case kScaleResetButton:
      ScaleReset(dialog, state);
      return true;
    case kConstrainProportionsBox: {
      const bool checked = IsBoxChecked(dialog, kConstrainProportionsBox);
      // The chain picture mirrors the box, linked or not.
      SetChainLinked(GetDlgItem(dialog, kProportionsChain), checked ? 1 : 0);
      if (checked) {
        UpdatingGuard guard(state);
        // On checking, the width field is rewritten with workingScale.
        UpdateScaleWidthField(dialog, r);
      }
      return true;
    }
    case kConstrainDimensionsBox: {
      const bool checked = IsBoxChecked(dialog, kConstrainDimensionsBox);
      SetChainLinked(GetDlgItem(dialog, kDimensionsChain), checked ? 1 : 0);
      if (checked) {
        UpdatingGuard guard(state);
        // On checking, the size is re-estimated, and the size and resolution fields are rewritten.
        EstimateAndShow(dialog, state);
        UpdateTargetSizeField(dialog, r);
        UpdateResolutionField(dialog, r);
      }
      return true;
    }
    default:
      return false;
  }
}

void FollowDraggedCrop(HWND dialog, ReadDialogState& state) {
  const ReadDialogRecord& r = *state.record;
  // Writes the edges and scaled sizes from the crop the preview already stored in the record.
  UpdateCropLeftField(dialog, r);
  UpdateCropRightField(dialog, r);
  UpdateCropTopField(dialog, r);
  UpdateCropBottomField(dialog, r);
  UpdateScaleWidthField(dialog, r);
  UpdateScaleHeightField(dialog, r);
}

}  // namespace ov::format
