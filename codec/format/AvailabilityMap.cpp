#include "codec/format/AvailabilityMap.h"

namespace ov {
namespace {

// 1/65535 as single precision holds it: just below the true value.
const float kUnit = 1.0f / 65535.0f;

}  // namespace

int AvailabilityMap::Attach(VxlFileFacade* facade) {
  if (facade == nullptr) return kFormatNoFile;
  file = facade;
  FileInfoRecord info;
  if (int status = file->GetFileInfo(&info)) return status;
  fileRect = info.rect;
  sequenceFlag = info.sequenceFlag != 0 ? 1 : 0;
  return kFormatOk;
}

int AvailabilityMap::Prepare(PointList* table, bool* hasTable, float* wr, float* hr) {
  if (file == nullptr) return kFormatNoFile;
  if (imageIndex == -1) return kFormatNoImage;
  if (outputRect.IsEmpty()) return kFormatEmptyOutput;
  *hasTable = file->HasProgressTable();
  if (!*hasTable) return kFormatOk;
  ImageInfoRecord info;
  info.Clear();
  if (int status = file->GetImageInfo(imageIndex, &info)) return status;
  // The frames of a sequence are shown on the file's canvas.
  const Rect image = sequenceFlag ? fileRect : info.rect;
  // An image without area has no scale to compare with: it counts as fully reachable.
  if (image.Width() == 0 || image.Height() == 0) {
    *hasTable = false;
    return kFormatOk;
  }
  *wr = static_cast<float>(outputRect.Width()) / static_cast<float>(image.Width());
  *hr = static_cast<float>(outputRect.Height()) / static_cast<float>(image.Height());
  return file->ReadProgressTable(table);
}

int AvailabilityMap::ReachableRects(Rect* rect, Rect* window) {
  PointList table;
  bool hasTable = false;
  float wr = 0, hr = 0;
  if (int status = Prepare(&table, &hasTable, &wr, &hr)) return status;
  const std::int64_t l0 = file->GetLayer0Length();
  const std::int64_t d = file->GetDataSize();
  const std::int64_t p = file->GetAvailableBytes();
  // Every declared byte present, or no bytes declared after layer 0: all is reachable.
  if (!hasTable || p >= d || d <= l0) {
    *rect = outputRect;
    *window = windowRect;
    return kFormatOk;
  }
  // Fewer bytes than layer 0: the fraction is clamped to 0, the smallest output.
  const double f = p <= l0 ? 0.0 : static_cast<double>(p - l0) / static_cast<double>(d - l0);
  const std::uint16_t x = static_cast<std::uint16_t>(static_cast<std::int64_t>(f * 65535.0 + 0.5));
  std::uint16_t y = 0;
  if (int status = table.MapXToY(x, &y)) return status;
  const float sa = static_cast<float>(y) * kUnit;
  const float m = wr > hr ? wr : hr;
  if (m < sa) {
    *rect = outputRect;
    *window = windowRect;
    return kFormatOk;
  }
  const float sx = sa / wr;
  const float sy = sa / hr;
  *rect = outputRect.Scale(sx, sy);
  *window = windowRect.Scale(sx, sy);
  return kFormatOk;
}

int AvailabilityMap::BytesNeededForScale(std::uint32_t* bytes) {
  *bytes = 0;
  PointList table;
  bool hasTable = false;
  float wr = 0, hr = 0;
  if (int status = Prepare(&table, &hasTable, &wr, &hr)) return status;
  const std::int64_t l0 = file->GetLayer0Length();
  const std::int64_t d = file->GetDataSize();
  if (!hasTable) {
    *bytes = static_cast<std::uint32_t>(d);
    return kFormatOk;
  }
  // Nothing declared after layer 0 (a degenerate file): layer 0 is all there is to need.
  if (d <= l0) {
    *bytes = static_cast<std::uint32_t>(l0);
    return kFormatOk;
  }
  float s = wr > hr ? wr : hr;
  if (s > 1.0f) s = 1.0f;
  const std::uint16_t y = static_cast<std::uint16_t>(static_cast<std::int64_t>(static_cast<double>(s) * 65535.0 + 0.5));
  std::uint16_t x = 0;
  if (int status = table.MapYToX(y, &x)) return status;
  // The whole curve needs the whole file: the rounding of the unit must not cut its
  // last byte.
  if (x == 0xFFFF) {
    *bytes = static_cast<std::uint32_t>(d);
    return kFormatOk;
  }
  const double need = static_cast<double>(x) * static_cast<double>(kUnit) * static_cast<double>(d - l0);
  *bytes = static_cast<std::uint32_t>(static_cast<std::int64_t>(need) + l0);
  return kFormatOk;
}

}  // namespace ov
