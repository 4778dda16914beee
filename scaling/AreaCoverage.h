// What an area reduction averages: the source lines (rows or columns) that the box of one
// target line covers and the weight of each, in exact integers.
#pragma once

#include <cstdint>

namespace ov {

// Both grids are scaled to a common length: target line j spans [j*from, (j+1)*from) and
// source line y spans [y*to, (y+1)*to), where from is the source's line count and to the
// target's. The weights of the covered lines add up to from.
struct AreaCoverage {
  std::uint64_t first, last;
  std::uint64_t firstWeight, innerWeight, lastWeight;

  AreaCoverage(std::uint64_t j, std::uint64_t from, std::uint64_t to) {
    const std::uint64_t begin = j * from;
    first = begin / to;
    last = (begin + from - 1) / to;
    innerWeight = to;
    if (first == last) {
      firstWeight = lastWeight = from;
    } else {
      firstWeight = (first + 1) * to - begin;
      lastWeight = begin + from - last * to;
    }
  }
  std::uint64_t WeightOf(std::uint64_t y) const {
    return y == first ? firstWeight : y == last ? lastWeight : innerWeight;
  }
};

}  // namespace ov
