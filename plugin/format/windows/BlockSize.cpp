/*
 * Multiplies block-size factors in 64 bits and refuses negatives and products past INT32_MAX. A
 * zero factor met before any negative one gives size 0 at once.
 */
#include "plugin/format/windows/BlockSize.h"

#include "plugin/format/failure/FailureCodes.h"

namespace ov::format {

std::int16_t BlockSizeOf(std::initializer_list<std::int64_t> factors, std::int32_t* size) {
  *size = 0;
  std::int64_t product = 1;
  for (std::int64_t f : factors) {
    if (f < 0) return kOutOfMemory;
    if (f == 0) return 0;
  }
  for (std::int64_t f : factors) {
    if (product > INT32_MAX / f) return kOutOfMemory;
    product *= f;
  }
  *size = std::int32_t(product);
  return 0;
}

}  // namespace ov::format
