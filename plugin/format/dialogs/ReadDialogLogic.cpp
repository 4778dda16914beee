/*
 * Holds the open dialog's arithmetic: the record's crop and three scales feed the output size, the
 * byte estimate and the scale solvers, and the same crop, mapped through a PreviewGeometry, drives
 * the preview's hover code, tint and drag. Both solvers share SolveScale, which derives a uniform
 * scale s and the vertical-to-horizontal ratio from the target size, so target, scales and
 * resolution stay linked whichever field is edited. The preview functions take a geometry built by
 * FitThumbnailRect and write crop changes back to the record in source pixels. The text helpers
 * format and parse field numbers and build the file and size labels.
 */
#include "plugin/format/dialogs/ReadDialogLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "plugin/format/units/DisplayUnits.h"

namespace ov::format {
namespace {

constexpr int kModeCommandFirst = 8961;
// Command kModeCommandFirst + i selects entry i; ModeMenuId depends on this order in both
// directions.
constexpr ModeKey kModeByCommand[] = {kModeGray, kModeDuotone, kModeIndexedOptimal, kModeRgb,
                                      kModeCmyk, kModeLab,    kModeMultichannel};

// Channels of an output in the record's mode, counting a multichannel source's extra channels
// (a negative count, as a Lab source may give, counts as none).
int RecordChannels(const ReadDialogRecord& record, ModeKey key) {
  int channels = ChannelsForModeKey(key);
  if (record.source->modeKey == kModeMultichannel) channels += std::max<int>(record.source->extraCount, 0);
  return channels;
}

double CropWidth(const ReadDialogRecord& r) { return double(r.cropRight) - double(r.cropLeft); }
double CropHeight(const ReadDialogRecord& r) { return double(r.cropBottom) - double(r.cropTop); }

// Replaces a zero scale or divisor with 1, so a division by it stays finite and a zero ratio
// becomes 1.
double OneWhenZero(double v) { return v == 0 ? 1.0 : v; }

// The solvers' common start. False when the size cannot be solved.
bool SolveScale(ReadDialogRecord* record, double* ratio, double* s) {
  const double w = CropWidth(*record), h = CropHeight(*record);
  // Written as !(x > 0) so that a NaN in any term also fails.
  if (!(w > 0) || !(h > 0) || !(record->targetSize > 0)) return false;
  const double horizontal = OneWhenZero(record->horizontalScale);
  *ratio = OneWhenZero(OneWhenZero(record->verticalScale) / horizontal);
  const double denominator = RecordChannels(*record, record->modeKey) * *ratio * h * w;
  if (!(denominator > 0) || !std::isfinite(*ratio)) return false;
  *s = std::sqrt(double(record->targetSize) / denominator);
  return *s > 0 && std::isfinite(*s);
}

}  // namespace

// A value in the command range is always read as a command; any other value is read as a key, with
// every indexed key folded to kModeIndexedOptimal so that they share one command.
int ModeMenuId(int keyOrCommand) {
  const int count = int(sizeof kModeByCommand / sizeof kModeByCommand[0]);
  if (keyOrCommand >= kModeCommandFirst && keyOrCommand < kModeCommandFirst + count) {
    return int(kModeByCommand[keyOrCommand - kModeCommandFirst]);
  }
  ModeKey key = ModeKey(keyOrCommand);
  if (IsIndexedModeKey(key)) key = kModeIndexedOptimal;
  for (int i = 0; i < count; ++i) {
    if (kModeByCommand[i] == key) return kModeCommandFirst + i;
  }
  return 0;
}

bool IsModeOffered(ModeKey sourceKey, bool fifFile, ModeKey outputKey) {
  return IsModeAllowed(sourceKey, outputKey) && !(fifFile && outputKey == kModeGray);
}

std::int64_t UncompressedImageBytes(const ReadDialogRecord& record, std::int32_t width, std::int32_t height) {
  // Counts the source's own mode, unlike the estimates below, which use the chosen modeKey;
  // widening the first factor to 64 bits keeps the whole product in 64 bits.
  return std::int64_t(RecordChannels(record, record.source->modeKey)) * width * height;
}

void ReadDialogOutputSize(const ReadDialogRecord& record, bool constrainProportions, double* width,
                          double* height) {
  // When constrained, the working scale replaces both direction scales.
  const double h = constrainProportions ? record.workingScale : record.horizontalScale;
  const double v = constrainProportions ? record.workingScale : record.verticalScale;
  *width = std::trunc(CropWidth(record) * h);
  *height = std::trunc(CropHeight(record) * v);
}

bool ValidateReadDialog(const ReadDialogRecord& r, bool constrainProportions) {
  const std::int32_t sw = r.source->storedWidth, sh = r.source->storedHeight;
  // Left must lie in [0, storedWidth) and right in (left, storedWidth]; for a width of 100, 0..100
  // passes but 0..101 and 50..50 fail.
  if (!(0 <= r.cropLeft && r.cropLeft < r.cropRight && r.cropLeft < sw && r.cropRight <= sw)) return false;
  if (!(0 <= r.cropTop && r.cropTop < r.cropBottom && r.cropTop < sh && r.cropBottom <= sh)) return false;
  if (constrainProportions && !(r.workingScale > 0)) return false;
  if (!(r.horizontalScale > 0) || !(r.verticalScale > 0)) return false;
  double width = 0, height = 0;
  ReadDialogOutputSize(r, constrainProportions, &width, &height);
  // Sides are checked after truncation, so a 10-pixel crop at scale 0.09 (0.9 pixels) fails.
  return width >= 1 && width <= kMaxOutputSide && height >= 1 && height <= kMaxOutputSide;
}

bool EstimateTargetSize(ReadDialogRecord* record) {
  const double size = double(RecordChannels(*record, record->modeKey)) * CropHeight(*record) *
                      CropWidth(*record) * record->verticalScale * record->horizontalScale;
  const double truncated = std::trunc(size);
  // The negated range test also sends NaN to the failing branch, so the int32 conversion below
  // only sees values that fit.
  if (!(truncated >= 0 && truncated <= double(std::numeric_limits<std::int32_t>::max()))) {
    record->targetSize = 0;
    return false;
  }
  record->targetSize = std::int32_t(truncated);
  return true;
}

bool FitScaleToSize(ReadDialogRecord* record) {
  double ratio = 1, s = 1;
  if (!SolveScale(record, &ratio, &s)) return false;
  // A zero resolution is replaced by 1; the solved scale does not depend on it.
  if (record->resolution == 0) record->resolution = 1.0;
  record->horizontalScale = record->workingScale = s;
  // Vertical keeps its earlier ratio to horizontal.
  record->verticalScale = OneWhenZero(ratio * s);
  return true;
}

bool FitScaleToSizeAtPrintSize(ReadDialogRecord* record) {
  double ratio = 1, s = 1;
  if (!SolveScale(record, &ratio, &s)) return false;
  if (record->resolution == 0) record->resolution = 1.0;
  const double w = CropWidth(*record);
  // Print width in inches from the current horizontal scale and resolution; e.g. width 100, scale
  // 2, 72 ppi gives 2.78 in, and a new s of 3 then gives resolution 108, keeping that printed
  // width.
  const double printWidth = OneWhenZero(w * OneWhenZero(record->horizontalScale) / record->resolution);
  const double resolution = w * s / printWidth;
  if (!(resolution > 0) || !std::isfinite(resolution)) return false;
  record->resolution = resolution;
  record->horizontalScale = record->workingScale = s;
  record->verticalScale = ratio * s;
  return true;
}

bool RescaleForResolution(ReadDialogRecord* record, double previousResolution) {
  // e.g. 72 to 144 ppi doubles both scales; a previous resolution of 0 counts as 1.
  const double factor = record->resolution / OneWhenZero(previousResolution);
  record->horizontalScale *= factor;
  record->verticalScale *= factor;
  // The working scale follows the horizontal scale, as it does in the solvers.
  record->workingScale = record->horizontalScale;
  return EstimateTargetSize(record);
}

bool ApplyScaleField(ReadDialogRecord* record, bool horizontal, double outputPixels, bool constrainProportions) {
  const double extent = horizontal ? CropWidth(*record) : CropHeight(*record);
  if (!(outputPixels > 0) || !(extent > 0)) return false;
  // e.g. a crop 200 wide typed as 50 pixels gives a scale of 0.25.
  record->workingScale = outputPixels / extent;
  // When constrained, both scales take the new value; otherwise only the edited direction does.
  if (horizontal || constrainProportions) record->horizontalScale = record->workingScale;
  if (!horizontal || constrainProportions) record->verticalScale = record->workingScale;
  return true;
}

PreviewGeometry FitThumbnailRect(std::int32_t windowWidth, std::int32_t windowHeight, const ReadDialogRecord& record) {
  const std::int32_t usableWidth = windowWidth - 2 * kPreviewInset;
  const std::int32_t usableHeight = windowHeight - 2 * kPreviewInset;
  const std::int32_t sw = record.source->storedWidth, sh = record.source->storedHeight;
  PreviewGeometry g{};
  g.scale = 1.0;
  // Only a source larger than the usable area is scaled down; e.g. usable 194x144 and source
  // 400x200 give min(0.485, 0.72) = 0.485, so 194x97.
  if (sw > usableWidth || sh > usableHeight) {
    g.scale = std::min(double(usableWidth) / sw, double(usableHeight) / sh);
    // A window no larger than its frame gives a quotient of 0 or less; the scale then stays 1.
    if (!(g.scale > 0)) g.scale = 1.0;
  }
  // A side that the fit makes exactly the usable size must come out as that size, not one
  // less through the quotient's rounding.
  const auto toPreview = [&g](double v) { return std::int32_t(std::trunc(v * g.scale + 1e-9)); };
  g.width = toPreview(sw);
  g.height = toPreview(sh);
  // Centres the image; integer division drops any odd pixel.
  g.offsetLeft = (usableWidth - g.width) / 2;
  g.offsetTop = (usableHeight - g.height) / 2;
  g.crop = {toPreview(record.cropLeft), toPreview(record.cropTop), toPreview(record.cropRight),
            toPreview(record.cropBottom)};
  return g;
}

// Near means strictly within kPreviewInset of an edge; left is tested before right and top before
// bottom, so a crop narrower than twice the inset reports left or top.
int PreviewHoverCode(const PreviewRect& c, std::int32_t px, std::int32_t py) {
  const std::int32_t t = kPreviewInset;
  int code = 0;
  const bool withinRows = c.top <= py && py <= c.bottom;
  if (c.left - t < px && px < c.left + t && withinRows) {
    code = 1;
  } else if (c.right - t < px && px < c.right + t && withinRows) {
    code = 2;
  }
  const bool withinColumns = c.left <= px && px <= c.right;
  if (c.top - t < py && py < c.top + t && withinColumns) {
    code += 4;
  } else if (c.bottom - t < py && py < c.bottom + t && withinColumns) {
    code += 8;
  }
  return code;
}

void TintRegion(std::uint8_t* rgb, std::int32_t width, std::int32_t height, const PreviewRect& region) {
  const std::int32_t left = std::max(region.left, 0), top = std::max(region.top, 0);
  const std::int32_t right = std::min(region.right, width), bottom = std::min(region.bottom, height);
  for (std::int32_t y = top; y < bottom; ++y) {
    for (std::int32_t x = left; x < right; ++x) {
      // Pixels are packed three bytes each with no row padding; the offset is computed in size_t
      // so that it cannot overflow int32.
      std::uint8_t* p = rgb + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
      p[1] = std::uint8_t(p[1] > 50 ? p[1] - 50 : 0);
      p[2] = std::uint8_t(p[2] > 50 ? p[2] - 50 : 0);
    }
  }
}

void TintOutsideCrop(std::uint8_t* rgb, std::int32_t width, std::int32_t height, const PreviewRect& c) {
  if (c.right < c.left || c.bottom < c.top) return;
  // Four bands: full-height strips left and right of the crop, and the strips above and below it
  // between them; exclusive right and bottom edges leave the crop itself untouched.
  TintRegion(rgb, width, height, {0, 0, c.left, height});
  TintRegion(rgb, width, height, {c.left, 0, c.right, c.top});
  TintRegion(rgb, width, height, {c.right, 0, width, height});
  TintRegion(rgb, width, height, {c.left, c.bottom, c.right, height});
}


bool PressPreviewCrop(const PreviewGeometry& g, const ReadDialogRecord& record, std::int32_t px, std::int32_t py,
                      PreviewDrag* drag) {
  *drag = PreviewDrag{};
  const PreviewRect& c = g.crop;
  const std::int32_t t = kPreviewInset;
  // Only the interior less the inset counts as a move, so a press near an edge reaches the edge
  // tests below.
  if (c.left + t < px && px < c.right - t && c.top + t < py && py < c.bottom - t) {
    const bool whole = record.cropLeft == 0 && record.cropTop == 0 &&
                       record.cropRight == record.source->storedWidth &&
                       record.cropBottom == record.source->storedHeight;
    // A crop covering the whole image has nowhere to move, so such a press starts no drag.
    if (whole) return false;
    drag->move = true;
    drag->grabX = px - c.left;
    drag->grabY = py - c.top;
    return true;
  }
  const bool withinRows = c.top <= py && py <= c.bottom;
  const bool withinColumns = c.left <= px && px <= c.right;
  // Inclusive bounds here, unlike the hover code's strict ones; a corner press sets two flags.
  drag->left = c.left - t <= px && px <= c.left + t && withinRows;
  drag->right = c.right - t <= px && px <= c.right + t && withinRows;
  drag->top = c.top - t <= py && py <= c.top + t && withinColumns;
  drag->bottom = c.bottom - t <= py && py <= c.bottom + t && withinColumns;
  return drag->left || drag->right || drag->top || drag->bottom;
}

void DragPreviewCrop(PreviewGeometry* g, ReadDialogRecord* record, const PreviewDrag& drag, std::int32_t px,
                     std::int32_t py) {
  PreviewRect& c = g->crop;
  const auto toImage = [g](std::int32_t v) { return std::int32_t(std::trunc(v / g->scale)); };
  // An edge moves only while it stays short of the opposite edge and inside the preview; otherwise
  // this event leaves that edge where it is.
  if (drag.left && 0 <= px && px < c.right) c.left = px, record->cropLeft = toImage(px);
  if (drag.right && c.left < px && px <= g->width) c.right = px, record->cropRight = toImage(px);
  if (drag.top && 0 <= py && py < c.bottom) c.top = py, record->cropTop = toImage(py);
  if (drag.bottom && c.top < py && py <= g->height) c.bottom = py, record->cropBottom = toImage(py);
  if (drag.move) {
    const std::int32_t w = c.right - c.left, h = c.bottom - c.top;
    std::int32_t left = px - drag.grabX, top = py - drag.grabY;
    if (left < 1) left = 0;
    if (top < 1) top = 0;
    if (left + w > g->width) left = g->width - w;
    if (top + h > g->height) top = g->height - h;
    c = {left, top, left + w, top + h};
    // The image-pixel size is kept from before the move, so truncation in toImage cannot change a
    // moved crop's size.
    const std::int32_t imageWidth = record->cropRight - record->cropLeft;
    const std::int32_t imageHeight = record->cropBottom - record->cropTop;
    record->cropLeft = toImage(left);
    record->cropTop = toImage(top);
    record->cropRight = record->cropLeft + imageWidth;
    record->cropBottom = record->cropTop + imageHeight;
  }
}

std::string FieldNumberText(double value) {
  const double shown = RoundForDisplay(value);
  char text[400];  // "%f" of the largest double is 316 characters
  // Six decimals only when the rounded value exceeds the value's whole part; otherwise the value
  // prints as a whole number.
  std::snprintf(text, sizeof text, std::trunc(value) < shown ? "%f" : "%.0f", shown);
  return text;
}

double ReadFieldNumber(const char* text) {
  // The zeroed 20-byte buffer takes at most 19 characters, so strtod always reads a terminated
  // string.
  char head[20] = {};
  std::strncpy(head, text, sizeof head - 1);
  return std::strtod(head, nullptr);
}

bool FileNameLabel(const char* path, std::string* label) {
  // Only a backslash separates; a path using forward slashes alone returns false.
  const char* slash = std::strrchr(path, '\\');
  if (slash == nullptr) return false;
  const std::string name = slash + 1;
  constexpr std::size_t kShown = 21;
  *label = name.size() > kShown ? name.substr(0, kShown) + "..." : name;
  return true;
}

std::string SourceSizeText(std::int64_t uncompressedBytes, std::int64_t fileBytes) {
  const auto scaled = [](std::int64_t bytes, const char** unit) {
    *unit = bytes < 1048576 ? "K" : "M";
    return double(bytes) / (bytes < 1048576 ? 1024.0 : 1048576.0);
  };
  const char* first = nullptr;
  const char* second = nullptr;
  const double a = scaled(uncompressedBytes, &first);
  const double b = scaled(fileBytes, &second);
  char text[128];
  std::snprintf(text, sizeof text, "%.2f %s, %.2f %s Encoded", a, first, b, second);
  return text;
}

}  // namespace ov::format
