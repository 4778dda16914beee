// The code of one range block as the searches produce it and the range quadtree keeps it.
#pragma once

#include <cstdint>
#include <new>

#include "pixels/Allocator.h"

namespace ov::fxenc {

struct RangeCode {
  std::uint16_t x = 0, y = 0;          // top-left in plane pixels
  std::uint8_t entryIndex = 0;         // schedule entry that made the code
  std::uint8_t candidateCode = 0;      // local-search candidate (0 for 1x1, global and co-located codes)
  std::uint32_t cost = 0;              // distortion plus rate; 0x7FFFFFFF: cannot be coded this way
  std::uint16_t domainX = 0, domainY = 0;
  std::int16_t offset = 0;             // eighths of a grey level
  std::uint8_t isometry = 0;           // 0..7
  std::uint8_t contrastScale = 0;      // sixteenths
};

// Single pixels keep only the first five fields; the rest of their record stays zero.
inline void CopyShortForm(RangeCode& to, const RangeCode& from) {
  to = RangeCode();
  to.x = from.x;
  to.y = from.y;
  to.entryIndex = from.entryIndex;
  to.candidateCode = from.candidateCode;
  to.cost = from.cost;
}

// Code records of trees and candidate lists come from the library allocator, so tests can
// make any of them fail.
inline RangeCode* NewRangeCode() {
  void* memory = Allocate(sizeof(RangeCode));
  return memory ? new (memory) RangeCode() : nullptr;
}
inline void DeleteRangeCode(RangeCode* code) { Release(code); }

}  // namespace ov::fxenc
