/*
 * Compresses a 70 x 50 colour test picture at speed 40 and quality 80 on the first call only, then
 * hands every caller that same stored vector, so the shared stream is built once.
 */
#include "tests/platform/fxdec32/DecoderTestStreams.h"

#include "tests/compressor/FifFixtures.h"
#include "tests/compressor/SearchFixtures.h"

namespace ov::fxdec::testing {

const std::vector<std::uint8_t>& ColourStream() {
  // A function-local static initialised by an immediately called lambda: C++ runs it once, even
  // under concurrent first calls, and keeps only the stream bytes of the compression result.
  static const std::vector<std::uint8_t> stream = [] {
    fxenc::testing::RunSettings s;
    s.speed = 40;
    s.quality = 80;
    return fxenc::testing::CompressWhole(fxenc::testing::TestPicture(kStreamWidth, kStreamHeight, 3 * kStreamWidth, 9),
                                         kStreamWidth, kStreamHeight, s)
        .stream;
  }();
  return stream;
}

}  // namespace ov::fxdec::testing
