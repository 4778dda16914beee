// Converters between RGB, 5-5-5 and the luma/difference space: the reversible colour
// transform in both directions (exact into Yuv16, clamped back to 8 bits), the Chroma8
// coding of Yuv8, the 5-5-5 packing and the gray value of RGB.
#pragma once

#include "pixels/ColourKernels.h"
#include "pixels/PixelFormat.h"
#include "pixels/SampleArithmetic.h"
#include "pixels/StaticConverter.h"

namespace ov {

// Whether three channels are the R, G, B bytes of packed 3-byte pixels, and three others
// are contiguous 16-bit planes: the layouts of the row kernels.
template <class Walk>
bool IsPackedRgb8(const Walk& w) {
  // Packed RGB: a step of 3, with the G and B origins one and two past R. The row kernel is given
  // only first[0], so this check is what lets it assume that interleaving.
  return w.step == 3 && w.first[1] == w.first[0] + 1 && w.first[2] == w.first[0] + 2;
}
template <class Walk>
bool AreContiguousPlanes16(const Walk& w) {
  // Only the step is checked: each plane's origin is passed to the kernel separately, so the
  // planes may lie anywhere.
  return w.step == 2;
}

// YUV sources to RGB: G first, then R and B from the clamped G.
struct Yuv16ToRgb8Rule : PixelRule<Yuv16, Rgb8, std::int16_t, std::uint8_t, 3, 3> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    // G is clamped before R and B are formed. E.g. Y = 300, U = V = 0 gives G = 1200 >> 2 = 300,
    // clamped to 255, so R = B = 255.
    const RgbSample c = InverseColorTransformTo8(in[0], in[1], in[2]);
    out[0] = c.r, out[1] = c.g, out[2] = c.b;
  }
  template <class From, class To>
  static bool ConvertRows(const From& from, const To& to, std::int32_t w, std::int32_t h) {
    // Returning false makes StaticConverter::Run fall back to the per-pixel walk, so other layouts
    // still convert.
    if (!AreContiguousPlanes16(from) || !IsPackedRgb8(to)) return false;
    // The distance between row starts is w steps plus the walk's skip; e.g. w = 100, step 3, skip
    // 4 gives 304.
    const std::ptrdiff_t fromLine = from.step * w + from.skip, toLine = to.step * w + to.skip;
    for (std::int32_t row = 0; row < h; ++row)
      InverseTransformRow(from.first[0] + row * fromLine, from.first[1] + row * fromLine,
                          from.first[2] + row * fromLine, to.first[0] + row * toLine, w);
    return true;
  }
};
// One 16-bit sample per pixel: the same clamped inverse, then each channel keeps its top five
// bits.
struct Yuv16ToRgb555Rule : PixelRule<Yuv16, Rgb555, std::int16_t, std::uint16_t, 3, 1> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    const RgbSample c = InverseColorTransformTo8(in[0], in[1], in[2]);
    out[0] = PackRgb555(c.r, c.g, c.b);
  }
};
struct Yuv8ToRgb8Rule : PixelRule<Yuv8, Rgb8, std::uint8_t, std::uint8_t, 3, 3> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    // Yuv8 stores U and V as Chroma8 codes, so they are decoded to differences first. E.g. code
    // 200 gives 2 * 200 - 256 = 144, plus bit 6 of 200 (set), so 145.
    const RgbSample c = InverseColorTransformTo8(in[0], DecodeChroma8(in[1]), DecodeChroma8(in[2]));
    out[0] = c.r, out[1] = c.g, out[2] = c.b;
  }
};
struct Yuv8ToRgb555Rule : PixelRule<Yuv8, Rgb555, std::uint8_t, std::uint16_t, 3, 1> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    const RgbSample c = InverseColorTransformTo8(in[0], DecodeChroma8(in[1]), DecodeChroma8(in[2]));
    out[0] = PackRgb555(c.r, c.g, c.b);
  }
};

// RGB sources.
template <std::int32_t kTo, class OutType, std::int32_t (*Widen)(std::int32_t)>
struct Rgb8ToGrayRule : PixelRule<Rgb8, kTo, std::uint8_t, OutType, 3, 1> {
  // Luma, then widened to the target depth; e.g. white gives (1020 + 3) >> 2 = 255, and Widen8To12
  // makes it 4080 | 15 = 4095.
  static void Apply(const std::int32_t* in, std::int32_t* out) { out[0] = Widen(Luma(in[0], in[1], in[2])); }
};
// Yuv16 keeps Y, G - R and G - B exactly; from 8-bit RGB the differences lie in -255..255 and fit
// int16.
struct Rgb8ToYuv16Rule : PixelRule<Rgb8, Yuv16, std::uint8_t, std::int16_t, 3, 3> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    // E.g. R = 10, G = 200, B = 50 gives Y = 463 >> 2 = 115, U = 190, V = 150.
    const YuvSample c = ForwardColorTransform(in[0], in[1], in[2]);
    out[0] = c.y, out[1] = c.u, out[2] = c.v;
  }
  template <class From, class To>
  static bool ConvertRows(const From& from, const To& to, std::int32_t w, std::int32_t h) {
    if (!IsPackedRgb8(from) || !AreContiguousPlanes16(to)) return false;
    const std::ptrdiff_t fromLine = from.step * w + from.skip, toLine = to.step * w + to.skip;
    for (std::int32_t row = 0; row < h; ++row)
      ForwardTransformRow(from.first[0] + row * fromLine, to.first[0] + row * toLine, to.first[1] + row * toLine,
                          to.first[2] + row * toLine, w);
    return true;
  }
};
struct Rgb8ToYuv8Rule : PixelRule<Rgb8, Yuv8, std::uint8_t, std::uint8_t, 3, 3> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    const YuvSample c = ForwardColorTransform(in[0], in[1], in[2]);
    // Halving drops each difference's low bit. E.g. U = 190 is coded (95 + 128) = 223, and decodes
    // to 446 - 256 + 1 = 191, because bit 6 of the code stands in for the lost bit.
    out[0] = c.y, out[1] = EncodeChroma8(c.u), out[2] = EncodeChroma8(c.v);
  }
};
// R lands in bits 10-14, G in 5-9 and B in 0-4.
struct Rgb8ToRgb555Rule : PixelRule<Rgb8, Rgb555, std::uint8_t, std::uint16_t, 3, 1> {
  static void Apply(const std::int32_t* in, std::int32_t* out) { out[0] = PackRgb555(in[0], in[1], in[2]); }
};
// Defines no ConvertRows, so it always uses the per-pixel walk.
struct CopyRgb8Rule : PixelRule<Rgb8, Rgb8, std::uint8_t, std::uint8_t, 3, 3> {
  static void Apply(const std::int32_t* in, std::int32_t* out) { out[0] = in[0], out[1] = in[1], out[2] = in[2]; }
};
struct Rgb555ToRgb8Rule : PixelRule<Rgb555, Rgb8, std::uint16_t, std::uint8_t, 1, 3> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    // Each field is widened by repeating its top bits, so 31 gives 255.
    const RgbSample c = UnpackRgb555(in[0]);
    out[0] = c.r, out[1] = c.g, out[2] = c.b;
  }
};
struct Rgb555ToYuv16Rule : PixelRule<Rgb555, Yuv16, std::uint16_t, std::int16_t, 1, 3> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    const RgbSample c = UnpackRgb555(in[0]);
    // Unpacking to 8 bits first makes the result equal to Rgb555 to Rgb8 followed by Rgb8 to
    // Yuv16, pixel by pixel; the row kernel is not used here.
    const std::int32_t rgb[3] = {c.r, c.g, c.b};
    Rgb8ToYuv16Rule::Apply(rgb, out);
  }
};
struct Rgb555ToYuv8Rule : PixelRule<Rgb555, Yuv8, std::uint16_t, std::uint8_t, 1, 3> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    const RgbSample c = UnpackRgb555(in[0]);
    // Likewise for Yuv8, which also inherits the Chroma8 halving.
    const std::int32_t rgb[3] = {c.r, c.g, c.b};
    Rgb8ToYuv8Rule::Apply(rgb, out);
  }
};

using ConvertYuv16ToRgb8 = StaticConverter<Yuv16ToRgb8Rule>;
using ConvertYuv16ToRgb555 = StaticConverter<Yuv16ToRgb555Rule>;
using ConvertYuv8ToRgb8 = StaticConverter<Yuv8ToRgb8Rule>;
using ConvertYuv8ToRgb555 = StaticConverter<Yuv8ToRgb555Rule>;

using ConvertRgb8ToGray8 = StaticConverter<Rgb8ToGrayRule<Gray8, std::uint8_t, SameLevel>>;
using ConvertRgb8ToGray12 = StaticConverter<Rgb8ToGrayRule<Gray12, std::uint16_t, Widen8To12>>;
using ConvertRgb8ToGray16 = StaticConverter<Rgb8ToGrayRule<Gray16, std::uint16_t, Widen8To16>>;
using ConvertRgb8ToYuv16 = StaticConverter<Rgb8ToYuv16Rule>;
using ConvertRgb8ToYuv8 = StaticConverter<Rgb8ToYuv8Rule>;
using ConvertRgb8ToRgb555 = StaticConverter<Rgb8ToRgb555Rule>;
using CopyRgb8 = StaticConverter<CopyRgb8Rule>;
using ConvertRgb555ToRgb8 = StaticConverter<Rgb555ToRgb8Rule>;
using ConvertRgb555ToYuv16 = StaticConverter<Rgb555ToYuv16Rule>;
using ConvertRgb555ToYuv8 = StaticConverter<Rgb555ToYuv8Rule>;

}  // namespace ov
