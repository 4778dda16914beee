// libFuzzer target: the zerotree decoder on arbitrary plane bytes. The first byte picks
// the plane size and the stop plane; the rest is the plane's coded stream.
#include <cstddef>
#include <cstdint>

#include "codec/format/MemoryStream.h"
#include "codec/format/ZerotreeCoder.h"
#include "pixels/PlaneStore.h"

namespace {

struct Size {
  std::int32_t width, height;
};
constexpr Size kSizes[] = {{8, 8}, {16, 16}, {64, 64}, {256, 256}, {24, 40}, {200, 48}, {5, 3}, {128, 32}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static ov::ZerotreeCoder* coder = [] {
    auto* c = new (std::nothrow) ov::ZerotreeCoder();
    c->SetSize(256, 256);
    c->Allocate();
    return c;
  }();
  const Size s = kSizes[data[0] & 7];
  const std::uint32_t stop = 2 + ((data[0] >> 3) & 1);
  coder->SetStopPlanes(1, &stop);
  ov::PlaneStore store(-16, s.width * s.height);
  if (store.Allocate() != 0) return 0;
  ov::PixelRegion region;
  region.SetOverStore(ov::Rect(0, 0, s.height, s.width), &store);
  ov::MemoryStream stream(data + 1, static_cast<std::int32_t>(size - 1));
  ov::ByteStream* streams[1] = {&stream};
  coder->Decode(streams, region);
  return 0;
}
