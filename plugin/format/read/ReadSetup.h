// What the native and the FIF roads of reading share: the default request of a whole stored
// image, the host told what image it gets, and pixels handed to the host. Windows only.
#pragma once

#include <cstdint>

#include "platform/hostapi/HostApi.h"
#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/scripting/ReadRequest.h"

namespace ov::format {

// The longest side of an image the host holds (its sizes are 16-bit).
constexpr std::int32_t kLargestHostSide = 32767;

// The request and the source: the whole stored image at its own size, scaled by the HQ
// method, in the mode and at the resolution given.
void SetWholeImageRequest(ReadRequest* request, SourceInfo* source, std::int32_t width, std::int32_t height,
                          ModeKey modeKey, double horizontal, double vertical);

// The host's image: the request's output size and resolution, the mode and planes given, 8 bits.
void DescribeHostImage(HostFormatRecord* record, const ReadRequest& request, std::int16_t mode, std::int16_t planes);

// One advance-state call that hands the host the rectangle's pixels, interleaved, one byte a
// plane; the host's data pointer is empty afterwards, also when the call fails.
void HandOverPixels(HostFormatRecord* record, const HostRect16& rect, void* data, std::int32_t rowBytes,
                    std::int32_t bytesPerPixel);

}  // namespace ov::format
