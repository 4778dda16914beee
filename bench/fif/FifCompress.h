// One whole compression through fxenc32's exports, as the FIF benchmarks make their streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov::bench {

// B, G, R pixels (rows 3 x width bytes apart, top row first; gray pictures as three equal
// samples, written as one-channel streams) at speed and quality: the stream, or empty on
// failure (the status printed with the name). *seconds: the compression's processor time.
std::vector<std::uint8_t> CompressFif(const std::string& name, const std::vector<std::uint8_t>& bgr, std::uint32_t width,
                                      std::uint32_t height, bool gray, std::int32_t speed, std::int32_t quality,
                                      double* seconds = nullptr);

}  // namespace ov::bench
