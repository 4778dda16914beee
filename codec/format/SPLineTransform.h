// The reversible integer S+P transform of one line: pairs become averages (low band) and
// differences (high band), then the high band loses its prediction from the low band.
// Exactly invertible for samples of up to 12 bits and signed 9-bit samples.
#pragma once

#include "codec/format/LineTransform.h"

namespace ov {

class SPLineTransform : public LineTransform {
 public:
  SPLineTransform() = default;
  ~SPLineTransform() override;
  SPLineTransform(const SPLineTransform&) = delete;
  SPLineTransform& operator=(const SPLineTransform&) = delete;

  std::int32_t Allocate(std::uint32_t n) override;
  void Free() override;
  // Lines that are odd, shorter than 4 or longer than the buffers are left untouched
  // (the driver never passes such lines).
  void Forward(std::uint32_t n, std::int16_t* first, std::int32_t strideBytes) override;
  void Inverse(std::uint32_t n, std::int16_t* first, std::int32_t strideBytes) override;

 private:
  bool Usable(std::uint32_t n) const { return n >= 4 && n % 2 == 0 && n <= length_ && a_ && b_; }

  std::int16_t* a_ = nullptr;  // the line as it came
  std::int16_t* b_ = nullptr;  // the line as it goes back
  std::uint32_t length_ = 0;
};

}  // namespace ov
