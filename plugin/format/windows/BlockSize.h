// Sizes of memory blocks, computed in 64 bits. Blocks are sized in int32 (the host's
// buffers and the plug-in's handles), so a product that passes the int32 limit cannot be
// had: it is refused as out of memory instead of wrapping to a small, wrong size.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace ov::format {

// 0 and the product in size, or -108 (size then 0) when a factor is negative or the product
// passes INT32_MAX.
[[nodiscard]] std::int16_t BlockSizeOf(std::initializer_list<std::int64_t> factors, std::int32_t* size);

}  // namespace ov::format
