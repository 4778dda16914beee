// The stand-in host's checks of what a plug-in asks it to transfer, so that a plug-in's
// wrong rectangle or stride fails a test instead of corrupting memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hostapi/HostApi.h"

namespace ov::host {

// A format plug-in's advance-state request: the buffer and which part of the image it holds.
struct TransferRequest {
  const void* data = nullptr;
  HostRect16 rect{};
  std::int16_t loPlane = 0;
  std::int16_t hiPlane = 0;
  std::int32_t colBytes = 0;
  std::int32_t rowBytes = 0;
  std::int32_t planeBytes = 0;
};

// Empty when the request is sound for an image of that size and plane count, else why not:
// a buffer, a non-empty rectangle inside the image, planes inside the plane count,
// interleaved 8-bit samples (plane bytes 1), column bytes covering the planes and row bytes
// covering the row.
std::string CheckTransfer(const TransferRequest& request, std::int32_t width, std::int32_t height,
                          std::int32_t planes);

// An export plug-in's request for the next rows: empty when sound, else why not. Rows come
// whole (left 0, right width), planes 0 to 2, at most maxData bytes, each request directly
// above the previous one (previousTop, or the image height for the first).
std::string CheckExportRequest(const HostRect16& rect, std::int16_t loPlane, std::int16_t hiPlane,
                               std::int32_t width, std::int32_t height, std::int32_t maxData,
                               std::int32_t previousTop);

}  // namespace ov::host
