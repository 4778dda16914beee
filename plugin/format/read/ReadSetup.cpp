/*
 * Fills the read request and the host's format record for the native and FIF reads.
 * SetWholeImageRequest gives the request and the source the same stored size, mode and resolution,
 * so an untouched request reads the whole image unscaled. DescribeHostImage then gives the host
 * the request's output size. HandOverPixels passes each block of pixels through one advance-state
 * call.
 */
#include "plugin/format/read/ReadSetup.h"

#include "plugin/format/host/PIUtil.h"
#include "plugin/format/windows/FixedPoint.h"

namespace ov::format {

void SetWholeImageRequest(ReadRequest* request, SourceInfo* source, std::int32_t width, std::int32_t height,
                          ModeKey modeKey, double horizontal, double vertical) {
  ReadRequest& r = *request;
  SourceInfo& s = *source;
  r.cropTop = r.cropLeft = 0;
  // The chained assignments keep crop, output and stored size equal: a 640 by 480 image gives a
  // crop of 0 to 640 across and 0 to 480 down, and an output of 640 by 480.
  r.cropBottom = r.outputHeight = s.storedHeight = static_cast<std::int16_t>(height);
  r.cropRight = r.outputWidth = s.storedWidth = static_cast<std::int16_t>(width);
  r.modeKey = s.modeKey = modeKey;
  r.horizontalResolution = s.horizontalResolution = horizontal;
  r.verticalResolution = s.verticalResolution = vertical;
  r.scaleMethod = kScaleHq;
  r.widthPercent = r.heightPercent = 0;
}

void DescribeHostImage(HostFormatRecord* record, const ReadRequest& request, std::int16_t mode, std::int16_t planes) {
  record->imageHeight = request.outputHeight;
  record->imageWidth = request.outputWidth;
  record->imageMode = mode;
  record->planes = planes;
  record->depth = 8;
  record->imageHRes = DoubleToFixed(request.horizontalResolution);
  record->imageVRes = DoubleToFixed(request.verticalResolution);
}

void HandOverPixels(HostFormatRecord* record, const HostRect16& rect, void* data, std::int32_t rowBytes,
                    std::int32_t bytesPerPixel) {
  record->theRect = rect;
  record->rowBytes = rowBytes;
  record->colBytes = static_cast<std::int16_t>(bytesPerPixel);
  record->loPlane = 0;
  record->hiPlane = static_cast<std::int16_t>(bytesPerPixel - 1);
  record->planeBytes = 1;
  record->data = data;
  try {
    AdvanceState();
  } catch (...) {
    record->data = nullptr;
    throw;
  }
  record->data = nullptr;
}

}  // namespace ov::format
