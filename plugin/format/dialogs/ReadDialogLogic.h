// The arithmetic of the open dialog and its crop preview, free of window calls so that it can
// be checked on its own: the dialog's numeric record, the mode pop-up's commands, the size
// estimates and the solvers behind the linked fields, the preview's fit, hover code and tint.
// Sizes are computed in doubles and range-checked before any integer conversion.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/scripting/ReadRequest.h"

namespace ov::format {

// The dialog's parameter block: what is read, what the file holds, and the choices so far.
struct ReadDialogRecord {
  ReadRequest* request;
  const SourceInfo* source;
  const void* stateCopy;
  // In pixels of the stored image; right and bottom exclusive.
  std::int32_t cropLeft, cropRight, cropTop, cropBottom;
  double workingScale;  // applied both ways while Constrain Proportions is checked
  double horizontalScale, verticalScale;
  double resolution;       // pixels per inch
  std::int32_t targetSize;  // bytes
  ModeKey modeKey;
};

// The largest output side the request's 16-bit size can carry.
constexpr std::int32_t kMaxOutputSide = 32767;

// A mode key to the mode pop-up's command, or a command to its mode key; 0 for any other value.
int ModeMenuId(int keyOrCommand);

// Whether the mode pop-up offers outputKey for a file whose own mode is sourceKey: the modes
// that mode can become, less gray for a FIF file (whose decoder gives colour only).
bool IsModeOffered(ModeKey sourceKey, bool fifFile, ModeKey outputKey);

// Channels of the source's mode (plus its extra channels for multichannel) times width times
// height. 64 bits: a large CMYK source does not fit 32.
std::int64_t UncompressedImageBytes(const ReadDialogRecord& record, std::int32_t width, std::int32_t height);

// The output size Open computes: the crop times the working scale both ways when constrained,
// else times each direction's scale, truncated. Doubles, so that the caller can range-check.
void ReadDialogOutputSize(const ReadDialogRecord& record, bool constrainProportions, double* width,
                          double* height);

// Whether Open may go ahead: a crop inside the source, positive scales, and an output of 1 to
// kMaxOutputSide pixels each way.
bool ValidateReadDialog(const ReadDialogRecord& record, bool constrainProportions);

// Channels times crop times both scales into the target size. False when the result is
// negative or beyond int32: the target size becomes 0 and the caller empties the scale fields.
bool EstimateTargetSize(ReadDialogRecord* record);

// Solve the scale for the target size, keeping the resolution (FitScaleToSize) or the printed
// size (FitScaleToSizeAtPrintSize, the resolution follows). False, with the record unchanged,
// when nothing can be solved: no channels, an empty or inverted crop, no target.
bool FitScaleToSize(ReadDialogRecord* record);
bool FitScaleToSizeAtPrintSize(ReadDialogRecord* record);

// Scale both directions by the resolution's change from previousResolution, then estimate the
// target size again; returns what the estimate returns.
bool RescaleForResolution(ReadDialogRecord* record, double previousResolution);

// A scale field typed as outputPixels across (horizontal) or down: sets the working scale and
// that direction's scale, both when constrained. False, with nothing changed, for a value of 0
// or less or a crop extent of 0 or less.
bool ApplyScaleField(ReadDialogRecord* record, bool horizontal, double outputPixels, bool constrainProportions);

// The crop preview.
struct PreviewRect {
  std::int32_t left, top, right, bottom;
};
struct PreviewGeometry {
  double scale;  // preview pixels per source pixel
  std::int32_t width, height;
  std::int32_t offsetLeft, offsetTop;  // inside the usable area
  PreviewRect crop;                    // the record's crop in preview pixels
};
constexpr std::int32_t kPreviewInset = 3;  // frame width on each side of the usable area

// Fits the source into the window less its frame, never enlarging, centred.
PreviewGeometry FitThumbnailRect(std::int32_t windowWidth, std::int32_t windowHeight, const ReadDialogRecord& record);

// Which crop edges the pointer at preview coordinates (px, py) is near: 1 left, else 2 right;
// plus 4 top, else 8 bottom.
int PreviewHoverCode(const PreviewRect& crop, std::int32_t px, std::int32_t py);

// Lowers green and blue by 50 (not below 0) inside the rectangle, clipped to the packed RGB
// buffer of width x height pixels. Red stays.
void TintRegion(std::uint8_t* rgb, std::int32_t width, std::int32_t height, const PreviewRect& region);
// Tints everything outside the crop; an inverted crop tints nothing.
void TintOutsideCrop(std::uint8_t* rgb, std::int32_t width, std::int32_t height, const PreviewRect& crop);

// What the held mouse button drags, from the press to the release.
struct PreviewDrag {
  bool left, right, top, bottom, move;
  std::int32_t grabX, grabY;  // for a move: the pointer less the crop's top-left corner
};
// A press at preview coordinates (px, py): inside the crop less 3 pixels a move (nothing for a
// whole crop), else each edge within 3 pixels. True when anything is to be dragged.
bool PressPreviewCrop(const PreviewGeometry& g, const ReadDialogRecord& record, std::int32_t px, std::int32_t py,
                      PreviewDrag* drag);
// A move with the button held: edges follow the pointer without passing each other or the
// preview; a moved crop keeps its size and stays on the preview. The record follows in
// image pixels.
void DragPreviewCrop(PreviewGeometry* g, ReadDialogRecord* record, const PreviewDrag& drag, std::int32_t px,
                     std::int32_t py);


// A field's number as the dialog writes it: with six decimals when the value has a fraction
// (after the display rounding), else whole.
std::string FieldNumberText(double value);
// A field's text read as a number: its first 19 characters, 0 when they do not start with one.
double ReadFieldNumber(const char* text);
// The opened file's label: the name after the path's last backslash, cut to 21 characters
// and "..."; false (no label) for a path without a backslash.
bool FileNameLabel(const char* path, std::string* label);
// "12.50 K, 3.00 M Encoded": the uncompressed size, then the file's length.
std::string SourceSizeText(std::int64_t uncompressedBytes, std::int64_t fileBytes);

}  // namespace ov::format
