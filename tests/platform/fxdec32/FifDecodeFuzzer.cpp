// Fuzz target: the FIF stream reader and a small decode. The input is a stream or any prefix
// of one: its header is fed in growing pieces and attached, and when the padded picture is
// small it is decoded whole, cut into a rectangle at another size, and copied out as planes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fxdec32/FifStreamHeader.h"
#include "platform/fxdec32/Fxdec32.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::int32_t n = static_cast<std::int32_t>(size);
  std::int32_t isFif = 0, state = 0, second = 0;
  FxdProbe(data, n, &isFif);
  FxdHandle h = 0;
  if (FxdCreate(&h) != 0) return 0;
  for (std::int32_t part : {n / 3, n / 2, n}) FxdFeedHeader(h, data, part, &state, &second);
  ov::fxdec::FifStreamHeader header;
  // Small pictures only: what a picture needs is its own, not the fuzzer's to bound.
  if (FxdAttach(h, data, n) == 0 && ov::fxdec::ParseFifHeader(data, size, &header) == 0 &&
      header.paddedWidth * header.paddedHeight <= 256 * 256) {
    std::int32_t w = 0, hh = 0;
    FxdGetNaturalSize(h, &w, &hh);
    std::vector<std::uint8_t> pixels(std::size_t(w) * hh * 4);
    FxdDecodeRect(h, pixels.data(), 0, 0, 0, 0, 0);
    std::vector<std::uint8_t> planes(std::size_t{header.paddedWidth} * header.paddedHeight * 3);
    std::uint8_t* p[3] = {planes.data(), planes.data() + planes.size() / 3, planes.data() + 2 * planes.size() / 3};
    const std::int32_t strides[3] = {static_cast<std::int32_t>(header.paddedWidth), static_cast<std::int32_t>(header.paddedWidth),
                                     static_cast<std::int32_t>(header.paddedWidth)};
    FxdGetPlanes(h, p, strides);
    if (FxdSetOutputSize(h, w / 2 + 1, hh + 3) == 0 && FxdSetPixelLayout(h, 5, 1, 2, 3, 0) == 0)
      FxdDecodeRect(h, pixels.data(), w / 4, 1, w / 4 + 1, hh / 2 + 1, 4 * (w / 4 + 1));
  }
  FxdEndWork(h);
  FxdDestroy(h);
  return 0;
}
