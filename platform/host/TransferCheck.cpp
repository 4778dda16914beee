#include "platform/host/TransferCheck.h"

namespace ov::host {

std::string CheckTransfer(const TransferRequest& r, std::int32_t width, std::int32_t height, std::int32_t planes) {
  if (r.data == nullptr) return "no buffer";
  if (r.rect.top < 0 || r.rect.left < 0 || r.rect.bottom > height || r.rect.right > width)
    return "rectangle outside the image";
  // Comes after the bounds check, so a rectangle that is both outside and empty is reported as
  // outside.
  if (r.rect.top >= r.rect.bottom || r.rect.left >= r.rect.right) return "empty rectangle";
  if (r.loPlane < 0 || r.loPlane > r.hiPlane || r.hiPlane >= planes) return "planes outside the image";
  if (r.planeBytes != 1) return "plane bytes other than 1";
  if (r.colBytes < r.hiPlane - r.loPlane + 1) return "column bytes smaller than the planes";
  // Widened to 64 bits so a wide rectangle times column bytes cannot overflow; e.g. 10 columns of
  // 3 bytes need row bytes of at least 30.
  if (std::int64_t(r.rowBytes) < std::int64_t(r.rect.right - r.rect.left) * r.colBytes)
    return "row bytes smaller than a row";
  return {};
}

std::string CheckExportRequest(const HostRect16& rect, std::int16_t loPlane, std::int16_t hiPlane,
                               std::int32_t width, std::int32_t height, std::int32_t maxData,
                               std::int32_t previousTop) {
  if (rect.top == 0 && rect.left == 0 && rect.bottom == 0 && rect.right == 0) return {};  // no more rows
  if (rect.top < 0 || rect.top >= rect.bottom || rect.bottom > height) return "rows outside the image";
  if (rect.left != 0 || rect.right != width) return "rows not whole";
  if (loPlane != 0 || hiPlane != 2) return "planes other than 0 to 2";
  if (std::int64_t(rect.bottom - rect.top) * width * 3 > maxData) return "more bytes than the maximum";
  // Rows go bottom up: after a request whose top was 90, the next must end at 90.
  if (rect.bottom != previousTop) return "rows not directly above the previous ones";
  return {};
}

}  // namespace ov::host
