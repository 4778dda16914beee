// The one way to obtain a converter: by the pair of PixelFormat codes it reads and writes.
#pragma once

#include <cstdint>

#include "pixels/PixelConverter.h"

namespace ov {

// A shared converter (IsOwned 0), a new palette or dithering converter that the caller
// disposes of (IsOwned 1), or the shared NullConverter for every pair without an answer,
// codes outside 0..19 included (compared as unsigned). Null only when the heap object
// cannot be allocated.
PixelConverter* GetConverter(std::int32_t sourceFormat, std::int32_t targetFormat);

}  // namespace ov
