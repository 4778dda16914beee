// Fuzz target: the FIF stream reader and a small decode. The input is a stream or any prefix
// of one: its header is fed in growing pieces and attached, and when the padded picture is
// small it is decoded whole, cut into a rectangle at another size, and copied out as planes;
// then a rectangle of up to 256 x 256 is decoded at an output size of up to 65535 a side, in
// a layout, all taken from the input's last bytes. What a small picture's rectangle needs
// must follow the rectangle, not the output size: an allocation that follows the output
// size passes the malloc limit and is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fxdec32/FifStreamHeader.h"
#include "platform/fxdec32/Fxdec32.h"

namespace {

std::uint32_t U16(const std::uint8_t* p) { return p[0] | std::uint32_t{p[1]} << 8; }

// The output size, rectangle and layout that the last 11 bytes name.
void DecodeAtLargeSize(FxdHandle h, const std::uint8_t* k) {
  const std::int32_t width = 1 + static_cast<std::int32_t>(U16(k) % 65535);
  const std::int32_t height = 1 + static_cast<std::int32_t>(U16(k + 2) % 65535);
  const std::int32_t w = 1 + k[4] % (width < 256 ? width : 256), hh = 1 + k[5] % (height < 256 ? height : 256);
  const std::int32_t x = static_cast<std::int32_t>(U16(k + 6) % static_cast<std::uint32_t>(width - w + 1));
  const std::int32_t y = static_cast<std::int32_t>(U16(k + 8) % static_cast<std::uint32_t>(height - hh + 1));
  // A palette chosen by the decoder comes from the whole output image: that takes time in
  // proportion to the output, so only for outputs of up to a megapixel.
  const int layout = k[10] % (std::int64_t{width} * height <= (1 << 20) ? 4 : 3);
  static const std::int32_t layouts[3][4] = {{1, 2, 3, 4}, {5, 1, 2, 3}, {10, 4, 4, 4}};
  const std::int32_t* l = layouts[layout < 2 ? layout : 2];
  if (FxdSetOutputSize(h, width, height) != 0 || FxdSetPixelLayout(h, l[0], l[1], l[2], l[3], 0) != 0) return;
  if (layout >= 2) {
    std::uint8_t rgb[768], flags[256];
    for (int i = 0; i < 768; ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    for (std::uint8_t& f : flags) f = layout == 2 ? kFxdPaletteFixed : kFxdPaletteChosen;
    FxdSetPalette(h, rgb, flags, 256);
  }
  std::vector<std::uint8_t> pixels(std::size_t(w) * hh * 4);
  FxdDecodeRect(h, pixels.data(), x, y, w, hh, 4 * w);
}

}  // namespace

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
    if (size >= 11) DecodeAtLargeSize(h, data + size - 11);
  }
  FxdEndWork(h);
  FxdDestroy(h);
  return 0;
}
