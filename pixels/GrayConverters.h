// Converters from one-channel sources (gray levels and the luma of YUV formats) to gray,
// RGB and 5-5-5 targets. Signed 16-bit sources are read signed; 12- and 16-bit gray
// unsigned.
#pragma once

#include "pixels/PixelFormat.h"
#include "pixels/SampleArithmetic.h"
#include "pixels/StaticConverter.h"

namespace ov {

// A one-channel source level, mapped by Level, written as gray, RGB or 5-5-5.
template <std::int32_t kFrom, class InType, std::int32_t (*Level)(std::int32_t)>
struct ToRgb8Rule : PixelRule<kFrom, Rgb8, InType, std::uint8_t, 1, 3> {
  // Writes one level to all three outputs, so every RGB pixel is gray. The source sample passes
  // through Level once, and that result is stored in each channel.
  static void Apply(const std::int32_t* in, std::int32_t* out) { out[0] = out[1] = out[2] = Level(in[0]); }
};
// Packs a one-channel source into a single std::uint16_t output sample, so Gray555 must put all
// three colour fields of the level into that one value.
template <std::int32_t kFrom, class InType, std::int32_t (*Level)(std::int32_t)>
struct ToRgb555Rule : PixelRule<kFrom, Rgb555, InType, std::uint16_t, 1, 1> {
  // The source level is mapped by Level first, so Gray555 always receives the mapped level and
  // never the raw source sample.
  static void Apply(const std::int32_t* in, std::int32_t* out) { out[0] = Gray555(Level(in[0])); }
};
// Covers width changes between gray depths and YUV luma. kTo and OutType fix the target store, and
// Level alone decides the scaling, for example Narrow16To12 for Gray16 into Gray12.
template <std::int32_t kFrom, std::int32_t kTo, class InType, class OutType, std::int32_t (*Level)(std::int32_t)>
struct ToGrayRule : PixelRule<kFrom, kTo, InType, OutType, 1, 1> {
  static void Apply(const std::int32_t* in, std::int32_t* out) { out[0] = Level(in[0]); }
};

// The luma of a Yuv16 source is read as a signed std::int16_t. It goes through ClampToByte before
// widening, the same first step ConvertYuv16ToGray8 uses on its own.
inline std::int32_t ClampedWiden8To12(std::int32_t v) { return Widen8To12(ClampToByte(v)); }
inline std::int32_t ClampedWiden8To16(std::int32_t v) { return Widen8To16(ClampToByte(v)); }

// One-channel sources to gray and RGB.
using ConvertGray8ToRgb555 = StaticConverter<ToRgb555Rule<Gray8, std::uint8_t, SameLevel>>;
using ConvertGray8ToRgb8 = StaticConverter<ToRgb8Rule<Gray8, std::uint8_t, SameLevel>>;
using ConvertSigned9ToRgb555 = StaticConverter<ToRgb555Rule<Signed9, std::int16_t, ClampToByte>>;
using ConvertSigned9ToRgb8 = StaticConverter<ToRgb8Rule<Signed9, std::int16_t, ClampToByte>>;
using ConvertGray12ToGray8 = StaticConverter<ToGrayRule<Gray12, Gray8, std::uint16_t, std::uint8_t, Narrow12To8>>;
using ConvertGray12ToGray16 = StaticConverter<ToGrayRule<Gray12, Gray16, std::uint16_t, std::uint16_t, Widen12To16>>;
using ConvertGray12ToRgb555 = StaticConverter<ToRgb555Rule<Gray12, std::uint16_t, Narrow12To8>>;
using ConvertGray12ToRgb8 = StaticConverter<ToRgb8Rule<Gray12, std::uint16_t, Narrow12To8>>;
using ConvertGray16ToGray8 = StaticConverter<ToGrayRule<Gray16, Gray8, std::uint16_t, std::uint8_t, Narrow16To8>>;
using ConvertGray16ToGray12 = StaticConverter<ToGrayRule<Gray16, Gray12, std::uint16_t, std::uint16_t, Narrow16To12>>;
using ConvertGray16ToRgb555 = StaticConverter<ToRgb555Rule<Gray16, std::uint16_t, Narrow16To8>>;
using ConvertGray16ToRgb8 = StaticConverter<ToRgb8Rule<Gray16, std::uint16_t, Narrow16To8>>;

// The luma of a YUV source to gray.
using ConvertYuv8ToGray8 = StaticConverter<ToGrayRule<Yuv8, Gray8, std::uint8_t, std::uint8_t, SameLevel>>;
using ConvertYuv8ToGray12 = StaticConverter<ToGrayRule<Yuv8, Gray12, std::uint8_t, std::uint16_t, Widen8To12>>;
using ConvertYuv8ToGray16 = StaticConverter<ToGrayRule<Yuv8, Gray16, std::uint8_t, std::uint16_t, Widen8To16>>;
using ConvertYuv16ToGray8 = StaticConverter<ToGrayRule<Yuv16, Gray8, std::int16_t, std::uint8_t, ClampToByte>>;
using ConvertYuv16ToGray12 =
    StaticConverter<ToGrayRule<Yuv16, Gray12, std::int16_t, std::uint16_t, ClampedWiden8To12>>;
using ConvertYuv16ToGray16 =
    StaticConverter<ToGrayRule<Yuv16, Gray16, std::int16_t, std::uint16_t, ClampedWiden8To16>>;

}  // namespace ov
