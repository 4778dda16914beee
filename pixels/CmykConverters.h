// Converters of four-ink data: the CMYK transform into YuvK16 and back to 8 bits, and the
// doubled-black Cmyk9 layout.
#pragma once

#include "pixels/PixelFormat.h"
#include "pixels/SampleArithmetic.h"
#include "pixels/StaticConverter.h"

namespace ov {

// Unlike the channel rules, a pixel rule sees all four samples of a pixel at once, since the CMYK
// transform mixes them; Apply unpacks the CmykSample result into out in C, M, Y, K order.
struct Cmyk8ToYuvK16Rule : PixelRule<Cmyk8, YuvK16, std::uint8_t, std::int16_t, 4, 4> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    const CmykSample s = ForwardCmykTransform(in[0], in[1], in[2], in[3]);
    out[0] = s.c, out[1] = s.m, out[2] = s.y, out[3] = s.k;
  }
};
struct YuvK16ToCmyk8Rule : PixelRule<YuvK16, Cmyk8, std::int16_t, std::uint8_t, 4, 4> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    const CmykSample s = InverseCmykTransformTo8(in[0], in[1], in[2], in[3]);
    out[0] = s.c, out[1] = s.m, out[2] = s.y, out[3] = s.k;
  }
};
struct Cmyk8ToCmyk9Rule : PixelRule<Cmyk8, Cmyk9, std::uint8_t, std::int16_t, 4, 4> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    // Only black is doubled: k = 200 is stored as 400, which the int16 Cmyk9 sample holds, and the
    // other inks are copied as they are.
    out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 2 * in[3];
  }
};
struct Cmyk9ToCmyk8Rule : PixelRule<Cmyk9, Cmyk8, std::int16_t, std::uint8_t, 4, 4> {
  static void Apply(const std::int32_t* in, std::int32_t* out) {
    out[0] = ClampToByte(in[0]), out[1] = ClampToByte(in[1]), out[2] = ClampToByte(in[2]);
    // Black is halved before clamping, so 400 returns to 200 and a round trip from Cmyk8 gives
    // back the same bytes.
    out[3] = ClampToByte(in[3] >> 1);
  }
};

using ConvertCmyk8ToYuvK16 = StaticConverter<Cmyk8ToYuvK16Rule>;
using ConvertYuvK16ToCmyk8 = StaticConverter<YuvK16ToCmyk8Rule>;
using ConvertCmyk8ToCmyk9 = StaticConverter<Cmyk8ToCmyk9Rule>;
using ConvertCmyk9ToCmyk8 = StaticConverter<Cmyk9ToCmyk8Rule>;

}  // namespace ov
