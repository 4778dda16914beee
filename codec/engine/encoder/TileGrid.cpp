/*
 * Lays tileWidth x tileHeight tiles over the rectangle row by row. Columns and rows are rounded
 * up, so the last ones are cut at the rectangle's right and bottom edges.
 */
#include "codec/engine/encoder/TileGrid.h"

namespace ov {
namespace {

std::uint32_t CeilDiv(std::uint32_t extent, std::uint32_t side) { return (extent + side - 1) / side; }

std::int32_t Smaller(std::int64_t a, std::int64_t b) { return static_cast<std::int32_t>(a < b ? a : b); }

}  // namespace

void TileGrid::SetRect(const Rect& r) {
  rect = r;
  columns = CeilDiv(static_cast<std::uint32_t>(r.Width()), static_cast<std::uint32_t>(tileWidth));
  rows = CeilDiv(static_cast<std::uint32_t>(r.Height()), static_cast<std::uint32_t>(tileHeight));
}

Rect TileGrid::TileRect(std::uint32_t n) const {
  if (columns == 0 || n >= TileCount()) return Rect();
  // Tile n sits in row n / columns and column n % columns. For example, a 600-wide rectangle has 3
  // columns, so tile 4 starts 256 down and 256 across.
  const std::int64_t top = rect.top + std::int64_t{tileHeight} * (n / columns);
  const std::int64_t left = rect.left + std::int64_t{tileWidth} * (n % columns);
  return Rect(static_cast<std::int32_t>(top), static_cast<std::int32_t>(left), Smaller(top + tileHeight, rect.bottom),
              Smaller(left + tileWidth, rect.right));
}

Rect TileGrid::FirstTileSize() const {
  return Rect(0, 0, Smaller(rect.Height(), tileHeight), Smaller(rect.Width(), tileWidth));
}

}  // namespace ov
