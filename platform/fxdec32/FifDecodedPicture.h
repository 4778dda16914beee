// The coded picture as the decoder keeps it, and its colours worked out on demand: R, G, B
// of any rectangle of it, so that an output holds colour only for what it is making.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ov::fxdec {

// The coded picture at the levels the attached bytes hold: each channel at the padded
// picture's size.
struct DecodedPicture {
  std::uint32_t width = 0, height = 0, channels = 0, levels = 0;
  std::vector<std::uint8_t> planes[3];

  // R, G, B of the rectangle of width x height pixels at (x, y), which lies inside the
  // planes, into rows of out rowBytes apart.
  void Colours(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint8_t* out,
               std::ptrdiff_t rowBytes) const;
};

}  // namespace ov::fxdec
