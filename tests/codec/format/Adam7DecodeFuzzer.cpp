// libFuzzer target: the Adam7 plane decoder on arbitrary bytes. The first byte picks the
// plane size; the rest is the plane's zlib stream.
#include <cstddef>
#include <cstdint>

#include "codec/format/Adam7PlaneCodec.h"
#include "codec/format/MemoryStream.h"
#include "pixels/PlaneStore.h"

namespace {

struct Size {
  std::int32_t width, height;
};
constexpr Size kSizes[] = {{8, 8}, {16, 16}, {64, 64}, {256, 256}, {21, 13}, {1, 1}, {5, 3}, {128, 40}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Size s = kSizes[data[0] & 7];
  ov::PlaneStore store(8, s.width * s.height);
  if (store.Allocate() != 0) return 0;
  ov::PixelRegion region;
  region.SetOverStore(ov::Rect(0, 0, s.height, s.width), &store);
  ov::MemoryStream stream(data + 1, static_cast<std::int32_t>(size - 1));
  ov::ByteStream* streams[1] = {&stream};
  ov::Adam7PlaneCodec codec;
  codec.Decode(streams, region);
  return 0;
}
