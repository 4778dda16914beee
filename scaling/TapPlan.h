// The taps and weights of every output position of a run, both directions, computed once
// per run and then applied to every row and column: the filter resamplers' working table.
// One block of library memory that is kept between runs and only grows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/Allocator.h"
#include "scaling/FilterTaps.h"

namespace ov {

template <class Weight>
class TapPlan {
 public:
  // One direction: per output position its span, its weight row (stride weights apart)
  // and, where asked for, its normalising factor.
  struct Line {
    TapSpan* spans = nullptr;
    Weight* weights = nullptr;
    Weight* norms = nullptr;
    std::int32_t stride = 0;
    Weight* Row(std::int32_t position) const { return weights + std::ptrdiff_t{position} * stride; }
  };

  TapPlan() = default;
  ~TapPlan() { Free(); }
  TapPlan(const TapPlan&) = delete;
  TapPlan& operator=(const TapPlan&) = delete;

  // Room for columns positions of strideX weights and rows positions of strideY weights;
  // 0, or 1 when the sizes overflow or memory runs out.
  int Reserve(std::int32_t columns, std::int32_t strideX, std::int32_t rows, std::int32_t strideY, bool withNorms) {
    std::size_t spanBytes, normBytes = 0, weightsX, weightsY, total;
    const std::size_t positions = static_cast<std::size_t>(columns) + static_cast<std::size_t>(rows);
    if (!CheckedMultiply(positions, sizeof(TapSpan), &spanBytes) ||
        (withNorms && !CheckedMultiply(positions, sizeof(Weight), &normBytes)) ||
        !CheckedMultiply(static_cast<std::size_t>(columns), static_cast<std::size_t>(strideX), &weightsX) ||
        !CheckedMultiply(static_cast<std::size_t>(rows), static_cast<std::size_t>(strideY), &weightsY) ||
        weightsX > SIZE_MAX - weightsY || !CheckedMultiply(weightsX + weightsY, sizeof(Weight), &total) ||
        total > SIZE_MAX - spanBytes - normBytes)
      return 1;
    total += spanBytes + normBytes;
    if (total > capacity_) {
      Free();
      block_ = Allocate(total);
      if (!block_) return 1;
      capacity_ = total;
    }
    // Spans first (16 bytes each), then norms, then weights: each part stays aligned.
    std::uint8_t* p = static_cast<std::uint8_t*>(block_);
    x.spans = reinterpret_cast<TapSpan*>(p);
    y.spans = x.spans + columns;
    p += spanBytes;
    x.norms = withNorms ? reinterpret_cast<Weight*>(p) : nullptr;
    y.norms = withNorms ? x.norms + columns : nullptr;
    p += normBytes;
    x.weights = reinterpret_cast<Weight*>(p);
    y.weights = x.weights + weightsX;
    x.stride = strideX;
    y.stride = strideY;
    return 0;
  }

  void Free() {
    Release(block_);
    block_ = nullptr;
    capacity_ = 0;
    x = Line();
    y = Line();
  }

  Line x, y;

 private:
  void* block_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace ov
