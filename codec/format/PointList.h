// The progress table: a curve through (x, y) points, x the share of a file's bytes after
// layer 0 that is present and y the scale of the full image those bytes reach, both in
// 0..0xFFFF. It interpolates between its points and extrapolates beyond them.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"

namespace ov {

struct PointNode : LibraryAllocated {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  PointNode* next = nullptr;
};

class PointList : public LibraryAllocated {
 public:
  PointList() = default;
  ~PointList() { Clear(); }
  PointList(const PointList&) = delete;
  PointList& operator=(const PointList&) = delete;

  void Clear();
  // 0 when inserted or already present; 52 when a point with this x or this y but another
  // partner exists; 1 when memory runs out.
  int Insert(std::uint16_t x, std::uint16_t y);
  int RemoveAt(std::uint32_t n);
  int GetAt(std::uint32_t n, std::uint16_t* x, std::uint16_t* y) const;
  // The curve and its inverse; 51 with fewer than 2 points.
  int MapXToY(std::uint16_t x, std::uint16_t* y) const;
  int MapYToX(std::uint16_t y, std::uint16_t* x) const;

  std::uint32_t count = 0;
  PointNode* head = nullptr;  // ascending x; no two nodes share an x or a y

};

// The table's chunk payload: pair count, top x (whose y is 0xFFFF), then the points below
// it going down, each as the difference from the one above.
int WritePointList(const PointList& list, ByteStream& sink);
// Reads a payload written so. A table without pairs, with a top x of 0 or with more
// pairs than 16-bit points allow is corrupt (4).
int ReadPointList(ByteStream& payload, PointList* list);

}  // namespace ov
