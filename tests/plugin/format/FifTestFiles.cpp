/*
 * Makes compressed FIF streams of sample crops and decodes a stream with the decoder linked into
 * the test program, giving the reference pixels that the plug-in's output is compared with.
 * FifSample keeps each stream in a map for the whole process, keyed by name and size, and hands
 * out a reference to it. ReferenceDecode attaches the stream, sets the size and layout (plus the
 * palette when one is given), decodes, and reads the palette back. Once the handle is created, it
 * is ended and destroyed on every path, and any failed step empties the result.
 */
#include "tests/plugin/format/FifTestFiles.h"

#include <map>
#include <tuple>

#include "platform/fxdec32/Fxdec32.h"
#include "tests/compressor/FifFixtures.h"

namespace ov::format {

const FifBytes& FifSample(const std::string& name, std::uint32_t width, std::uint32_t height) {
  static std::map<std::tuple<std::string, std::uint32_t, std::uint32_t>, FifBytes> made;
  // operator[] inserts an empty stream for a new key, so an empty entry means "not yet
  // compressed". Map references stay valid across later insertions, which is what makes returning
  // one sound.
  FifBytes& stream = made[{name, width, height}];
  if (stream.empty()) {
    fxenc::testing::RunSettings settings;
    settings.quality = 75;
    const fxenc::testing::RunResult run =
        fxenc::testing::CompressWhole(fxenc::testing::SampleCrop(name, width, height), width, height, settings);
    EXPECT_EQ(run.status, 0) << name;
    stream = run.stream;
  }
  return stream;
}

std::vector<std::uint8_t> ReferenceDecode(const FifBytes& stream, std::int32_t width, std::int32_t height,
                                          std::uint8_t* palette, std::uint8_t flag) {
  // The decoder linked into the test program: the same sources as the library's.
  FxdHandle h = 0;
  if (FxdCreate(&h) != 0) return {};
  std::vector<std::uint8_t> pixels;
  std::int32_t third = 0;
  bool ok = FxdAttach(h, stream.data(), std::int32_t(stream.size())) == 0;
  // A zero width or height asks the stream for its stored size first, so callers can pass 0, 0.
  if (ok && (width == 0 || height == 0)) ok = FxdGetImageInfo(h, &width, &height, &third) == 0;
  ok = ok && FxdSetOutputSize(h, width, height) == 0;
  // With a palette, each pixel is one index byte; otherwise it is three R, G, B bytes, and the row
  // stride below is width times this.
  const std::int32_t pixelBytes = palette != nullptr ? 1 : 3;
  if (ok && palette != nullptr) {
    std::uint8_t flags[256];
    // All 256 entries get the same flag: the tests pass 1 for a given table and 2 to let the
    // decoder choose.
    for (std::uint8_t& f : flags) f = flag;
    ok = FxdSetPixelLayout(h, 10, 4, 4, 4, 0) == 0 && FxdSetPalette(h, palette, flags, 256) == 0;
  } else if (ok) {
    ok = FxdSetPixelLayout(h, 1, 2, 3, 4, 0) == 0;
  }
  if (ok) {
    pixels.assign(std::size_t(width) * height * pixelBytes, 0);
    ok = FxdDecodeRect(h, pixels.data(), 0, 0, width, height, width * pixelBytes) == 0;
  }
  // Copies the decoder's table back into the caller's buffer, so the caller sees the entries the
  // decoder chose.
  if (ok && palette != nullptr) ok = FxdGetPalette(h, palette) == 0;
  FxdEndWork(h);
  FxdDestroy(h);
  if (!ok) pixels.clear();
  return pixels;
}

}  // namespace ov::format
