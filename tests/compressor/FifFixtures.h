// Helpers of the stream tests: whole runs through the compressor's exports, whole or region
// by region, and decodes through fxdec32's ordinals, whole or from a prefix.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ov::fxenc {
struct ReferenceDecoder;
}

namespace ov::fxenc::testing {

struct RunSettings {
  std::int32_t speed = 1;
  std::int32_t quality = 50;
  std::int32_t fifFormat = 0;
  bool bottomUp = false;  // the buffer's first row is the picture's bottom row
  std::uint32_t boxWidth = 256, boxHeight = 256;
  // Region by region only: called with the handle and the number of regions coded, once the
  // run has started and after each region (the last call comes just before the join).
  std::function<void(std::int32_t handle, std::uint32_t coded)> betweenRegions;
  // Called with the handle once the run has ended well (the join, or the whole compression),
  // before the handle is closed.
  std::function<void(std::int32_t handle)> afterEnd;
};

struct RunResult {
  std::int32_t status = 0;
  std::vector<std::uint8_t> stream;
  std::uint32_t bound = 0;  // what GetMaxFIFSize reported for the output
};

// Installs a decoder for the closed loop and puts the library's own back however the scope
// ends: a test that stops early at a failed ASSERT must not leave a decoder from its stack
// for the next run to call.
class InstalledReferenceDecoder {
 public:
  explicit InstalledReferenceDecoder(const ReferenceDecoder* decoder);
  ~InstalledReferenceDecoder();
  InstalledReferenceDecoder(const InstalledReferenceDecoder&) = delete;
  InstalledReferenceDecoder& operator=(const InstalledReferenceDecoder&) = delete;
};

// Compresses B, G, R pixels (rows 3 x width bytes apart, top row first) in one
// CompressToBuffer. The output buffer is the reported bound followed by guard bytes, which
// must come back untouched.
RunResult CompressWhole(const std::vector<std::uint8_t>& bgr, std::uint32_t width, std::uint32_t height,
                        const RunSettings& settings);
// The same, keeping a copy of each stream the closed loop decodes: one region's first pass,
// stating the whole picture's size.
RunResult CompressWholeKeepingRegionStreams(const std::vector<std::uint8_t>& bgr, std::uint32_t width,
                                            std::uint32_t height, const RunSettings& settings,
                                            std::vector<std::vector<std::uint8_t>>* regionStreams);
// The same region by region: each region's pixels copied out into a buffer of its own, each
// region's code into a buffer of maxRegionBytes (with guards), then joined.
RunResult CompressIncremental(const std::vector<std::uint8_t>& bgr, std::uint32_t width, std::uint32_t height,
                              const RunSettings& settings);

struct Decoded {
  std::int32_t status = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // R, G, B
};
// Decodes the first size bytes of a stream through the ordinals at its natural size.
Decoded DecodeStream(const std::uint8_t* data, std::size_t size);

// Peak signal-to-noise ratio of R, G, B against B, G, R pixels of the same size, in dB.
double Psnr(const std::vector<std::uint8_t>& bgr, const std::vector<std::uint8_t>& rgb);

// A centred crop of a sample image as B, G, R pixels (gray images in all three).
std::vector<std::uint8_t> SampleCrop(const std::string& name, std::uint32_t width, std::uint32_t height);

// A crop of a dark photograph's kind of picture as B, G, R pixels: a dim disc on black (512
// pixels a side, the disc's radius 220 about the centre), fading to black at its rim, with
// faint darker vessels across it and a grain of a level or two; red the brightest, blue a
// few levels above black at most. Black meets dim texture at the rim.
std::vector<std::uint8_t> DarkDiscCrop(std::uint32_t x0, std::uint32_t y0, std::uint32_t width, std::uint32_t height);

// FNV-1a of a byte string.
std::uint32_t Fingerprint(const std::vector<std::uint8_t>& bytes);

}  // namespace ov::fxenc::testing
