// The pHYs reader on any bytes: it must never read outside them.
#include <cstddef>
#include <cstdint>

#include "platform/imagefile/PngResolution.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double x = 0, y = 0;
  ov::ReadPngResolution(data, size, &x, &y);
  return 0;
}
