// A [1 2 1] / 4 filter along one line of samples, with the samples beyond both ends
// counting as 0; the border fill carries an image outward with it.
#pragma once

#include <cstdint>

namespace ov {

class LineSmoother {
 public:
  // Reads count samples from source and writes count samples to target (another line),
  // both stepping by step bytes.
  virtual void Run(const std::uint8_t* source, std::uint8_t* target, std::int32_t count,
                   std::int32_t step) const = 0;
};

// The smoother for 1-byte unsigned, 2-byte signed or 4-byte signed samples; one that does
// nothing for other sizes.
const LineSmoother& GetLineSmoother(std::uint16_t bytesPerSample);

}  // namespace ov
