// Operations that exist per sample size come as one member for 1-, 2- and 4-byte samples
// and a do-nothing member for any other size; this picks the member. Only the low 16 bits
// of the size count.
#pragma once

#include <cstdint>

namespace ov {

template <class Member>
Member PickBySampleSize(std::uint32_t sampleSize, Member one, Member two, Member four, Member none) {
  switch (sampleSize & 0xFFFF) {
    case 1: return one;
    case 2: return two;
    case 4: return four;
    default: return none;
  }
}

}  // namespace ov
