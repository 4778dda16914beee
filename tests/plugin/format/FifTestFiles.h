// What the FIF tests of the plug-in share: FIF streams of the sample images written by the
// compressor, and fxdec32's own decode of a stream (the reference every road is compared
// with).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ov::format {

using FifBytes = std::vector<std::uint8_t>;

// A centred crop of a sample image, compressed; kept for the process.
const FifBytes& FifSample(const std::string& name, std::uint32_t width, std::uint32_t height);

// fxdec32's own decode of a whole stream at an output size (0: the stored size): R, G, B
// rows, or with a palette (768 bytes, updated with the decoder's own for chosen entries)
// one index a pixel. Empty on failure.
std::vector<std::uint8_t> ReferenceDecode(const FifBytes& stream, std::int32_t width, std::int32_t height,
                                          std::uint8_t* palette = nullptr, std::uint8_t flag = 0);


}  // namespace ov::format
