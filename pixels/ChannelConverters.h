// Converters that map each common channel on its own, sample by sample: copies, depth
// changes and the Chroma8 code. Channels beyond the smaller count are left alone.
#pragma once

#include "pixels/PixelFormat.h"
#include "pixels/SampleArithmetic.h"
#include "pixels/StaticConverter.h"

namespace ov {

// Each rule names the source and target formats with the sample types read and written; Map
// receives one sample widened to int32 and returns the value to store, here unchanged.
struct CopySamples8Rule : ChannelRule<Samples8, Samples8, std::uint8_t, std::uint8_t> {
  static std::int32_t Map(std::int32_t v) { return v; }
};
struct CopySamples16Rule : ChannelRule<Samples16, Samples16, std::uint16_t, std::uint16_t> {
  static std::int32_t Map(std::int32_t v) { return v; }
};
// 8-bit samples enter Signed9 unchanged, since 0..255 fits the int16 storage without scaling.
struct Samples8ToSigned9Rule : ChannelRule<Samples8, Signed9, std::uint8_t, std::int16_t> {
  static std::int32_t Map(std::int32_t v) { return v; }
};
// DecodeChroma8 turns each Chroma8 byte into the value stored in the int16 Signed9 sample.
struct Chroma8ToSigned9Rule : ChannelRule<Chroma8, Signed9, std::uint8_t, std::int16_t> {
  static std::int32_t Map(std::int32_t v) { return DecodeChroma8(v); }
};
struct Samples8ToSamples12Rule : ChannelRule<Samples8, Samples12, std::uint8_t, std::uint16_t> {
  static std::int32_t Map(std::int32_t v) { return Widen8To12(v); }
};
struct Samples8ToSamples16Rule : ChannelRule<Samples8, Samples16, std::uint8_t, std::uint16_t> {
  static std::int32_t Map(std::int32_t v) { return Widen8To16(v); }
};
// Signed9 values outside a byte are bounded by ClampToByte on the way back to Samples8.
struct Signed9ToSamples8Rule : ChannelRule<Signed9, Samples8, std::int16_t, std::uint8_t> {
  static std::int32_t Map(std::int32_t v) { return ClampToByte(v); }
};
struct Signed9ToChroma8Rule : ChannelRule<Signed9, Chroma8, std::int16_t, std::uint8_t> {
  static std::int32_t Map(std::int32_t v) { return EncodeChroma8(v); }
};
// The value is halved before clamping, so 300 becomes 150 and 511 becomes 255.
struct Samples9ToSamples8Rule : ChannelRule<Samples9, Samples8, std::int16_t, std::uint8_t> {
  static std::int32_t Map(std::int32_t v) { return ClampToByte(v >> 1); }
};

using CopySamples8 = StaticConverter<CopySamples8Rule>;
using CopySamples16 = StaticConverter<CopySamples16Rule>;
using ConvertSamples8ToSigned9 = StaticConverter<Samples8ToSigned9Rule>;
using ConvertChroma8ToSigned9 = StaticConverter<Chroma8ToSigned9Rule>;
using ConvertSamples8ToSamples12 = StaticConverter<Samples8ToSamples12Rule>;
using ConvertSamples8ToSamples16 = StaticConverter<Samples8ToSamples16Rule>;
using ConvertSigned9ToSamples8 = StaticConverter<Signed9ToSamples8Rule>;
using ConvertSigned9ToChroma8 = StaticConverter<Signed9ToChroma8Rule>;
using ConvertSamples9ToSamples8 = StaticConverter<Samples9ToSamples8Rule>;

}  // namespace ov
