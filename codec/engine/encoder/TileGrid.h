// The tile layout of an image being encoded: 256 x 256 tiles laid row by row from the
// rectangle's top-left corner, the last column and row cut to the rectangle.
#pragma once

#include <cstdint>

#include "pixels/Rect.h"

namespace ov {

constexpr std::int32_t kEncoderTileSide = 256;

class TileGrid {
 public:
  // Columns and rows in unsigned arithmetic: an empty rectangle lays no tile.
  void SetRect(const Rect& r);
  std::uint32_t TileCount() const { return columns * rows; }
  // Tile n in the rectangle's coordinates; the empty rect when n is not a tile of the grid
  // (a grid over an empty rectangle has none).
  Rect TileRect(std::uint32_t n) const;
  // (0, 0, height, width) of the first tile, the largest one.
  Rect FirstTileSize() const;

  std::int32_t tileWidth = kEncoderTileSide;
  std::int32_t tileHeight = kEncoderTileSide;
  Rect rect;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
};

}  // namespace ov
