// libFuzzer target: the zerotree decoder on arbitrary plane bytes. The first byte picks
// the plane size (low four bits) and the stop plane (bit 4); the rest is the plane's coded
// stream. The sizes stay at 64 x 64 and below: every path of the decoder (trees of one to
// four levels, both tail forms, sizes without trees) is reached there, and a small plane
// decodes in a fraction of the time of a whole tile, so the fuzzer tries many more inputs.
#include <cstddef>
#include <cstdint>

#include <sanitizer/asan_interface.h>

#include "codec/format/MemoryStream.h"
#include "codec/format/ZerotreeCoder.h"
#include "pixels/Allocator.h"
#include "pixels/PlaneStore.h"

namespace {

struct Size {
  std::int32_t width, height;
};
constexpr Size kSizes[] = {{8, 8},  {16, 16}, {64, 64}, {32, 32}, {24, 40}, {40, 24}, {5, 3},   {56, 16},
                           {8, 16}, {16, 8},  {32, 16}, {16, 32}, {8, 32},  {32, 8},  {12, 20}, {32, 24}};
constexpr std::int32_t kLargestSide = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static ov::ZerotreeCoder* coder = [] {
    auto* c = new (std::nothrow) ov::ZerotreeCoder();
    c->SetSize(kLargestSide, kLargestSide);
    c->Allocate();
    return c;
  }();
  // One buffer for every input: a fresh allocation each time would cost more than a small
  // decode (the sanitizer fills it and holds freed blocks back). The plane takes its end
  // and the rest is poisoned, so a write outside the plane is caught as in a buffer of
  // its own.
  constexpr std::size_t kBufferBytes = std::size_t{kLargestSide} * kLargestSide * 2;
  static std::uint8_t* buffer = static_cast<std::uint8_t*>(ov::Allocate(kBufferBytes));
  const Size s = kSizes[data[0] & 15];
  const std::uint32_t stop = 2 + ((data[0] >> 4) & 1);
  coder->SetStopPlanes(1, &stop);
  const std::size_t planeBytes = std::size_t(s.width) * s.height * 2;
  ASAN_UNPOISON_MEMORY_REGION(buffer, kBufferBytes);
  ASAN_POISON_MEMORY_REGION(buffer, kBufferBytes - planeBytes);
  ov::PlaneStore store(-16, s.width * s.height, buffer + kBufferBytes - planeBytes);
  ov::PixelRegion region;
  region.SetOverStore(ov::Rect(0, 0, s.height, s.width), &store);
  ov::MemoryStream stream(data + 1, static_cast<std::int32_t>(size - 1));
  ov::ByteStream* streams[1] = {&stream};
  coder->Decode(streams, region);
  return 0;
}
