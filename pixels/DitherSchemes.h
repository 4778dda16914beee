// The per-pixel rules of the dithering converters: how a source pixel and its share of
// the accumulated error become the output and the error passed on. Corrected values are
// saturated to their sample's range before anything is looked up, so a bright pixel with
// a large share never wraps round to a dark one.
#pragma once

#include <cstdint>

#include "pixels/PaletteLookup.h"
#include "pixels/SampleArithmetic.h"

namespace ov {

inline std::int32_t SaturateToByte(std::int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline std::int32_t SaturateDifference(std::int32_t v) { return v < -255 ? -255 : v > 255 ? 255 : v; }

// The colour of a three-channel RGB source, or of an index through the source palette.
struct DirectColour {
  RgbSample operator()(const std::int32_t* in) const { return RgbSample{in[0], in[1], in[2]}; }
};
struct IndexedColour {
  SourceColours colours;
  RgbSample operator()(const std::int32_t* in) const { return colours(in[0]); }
};

// Luma and chroma of a three-channel YUV source: Yuv16 as stored, Yuv8 through Chroma8.
struct Yuv16Sample {
  YuvSample operator()(const std::int32_t* in) const { return YuvSample{in[0], in[1], in[2]}; }
};
struct Yuv8Sample {
  YuvSample operator()(const std::int32_t* in) const {
    return YuvSample{in[0], DecodeChroma8(in[1]), DecodeChroma8(in[2])};
  }
};

inline YuvSample CorrectedYuv(const YuvSample& s, const std::int32_t* E) {
  return YuvSample{SaturateToByte(s.y + (E[0] >> 5)), SaturateDifference(s.u + (E[1] >> 5)),
                   SaturateDifference(s.v + (E[2] >> 5))};
}
inline RgbSample CorrectedRgb(const RgbSample& s, const std::int32_t* E) {
  return RgbSample{SaturateToByte(s.r + (E[0] >> 5)), SaturateToByte(s.g + (E[1] >> 5)),
                   SaturateToByte(s.b + (E[2] >> 5))};
}

// Into Indexed8Dithered: the entry of the corrected value; error = corrected - entry.
// Value gives the gray value of a one-channel source sample: Signed9 and Gray8 as stored
// (SameLevel), Gray12 >> 4, Gray16 >> 8.
template <std::int32_t (*Value)(std::int32_t)>
struct GrayIndexScheme {
  const std::uint8_t* grayMap;
  TargetEntries entries;
  std::int32_t operator()(const std::int32_t* in, const std::int32_t* E, std::int32_t* e) const {
    const std::int32_t g = SaturateToByte(Value(in[0]) + (E[0] >> 5));
    const std::int32_t n = grayMap[g];
    const std::uint32_t entry = entries[n];
    e[0] = g - Luma(EntryRed(entry), EntryGreen(entry), EntryBlue(entry));
    return n;
  }
};

template <class Sample>
struct YuvIndexScheme {
  const std::uint8_t* yuvMap;
  TargetEntries entries;
  Sample sample;
  std::int32_t operator()(const std::int32_t* in, const std::int32_t* E, std::int32_t* e) const {
    const YuvSample c = CorrectedYuv(sample(in), E);
    const std::int32_t n = yuvMap[YuvMapIndex(c.y, c.u, c.v)];
    const std::uint32_t entry = entries[n];
    const YuvSample q = ForwardColorTransform(EntryRed(entry), EntryGreen(entry), EntryBlue(entry));
    e[0] = c.y - q.y, e[1] = c.u - q.u, e[2] = c.v - q.v;
    return n;
  }
};

template <class Colour>
struct RgbIndexScheme {
  const std::uint8_t* rgbMap;
  TargetEntries entries;
  Colour colour;
  std::int32_t operator()(const std::int32_t* in, const std::int32_t* E, std::int32_t* e) const {
    const RgbSample c = CorrectedRgb(colour(in), E);
    const std::int32_t n = rgbMap[RgbMapIndex(c.r, c.g, c.b)];
    const std::uint32_t entry = entries[n];
    e[0] = c.r - EntryRed(entry), e[1] = c.g - EntryGreen(entry), e[2] = c.b - EntryBlue(entry);
    return n;
  }
};

// Into Rgb555Dithered.
template <std::int32_t (*Value)(std::int32_t)>
struct Gray555Scheme {
  std::int32_t operator()(const std::int32_t* in, const std::int32_t* E, std::int32_t* e) const {
    const std::int32_t g = SaturateToByte(Value(in[0]) + (E[0] >> 5));
    e[0] = g - Widen5To8(g >> 3);
    return Gray555(g);
  }
};

template <class Sample>
struct Yuv555Scheme {
  Sample sample;
  std::int32_t operator()(const std::int32_t* in, const std::int32_t* E, std::int32_t* e) const {
    const YuvSample c = CorrectedYuv(sample(in), E);
    const RgbSample rgb = InverseColorTransformTo8(c.y, c.u, c.v);
    const std::int32_t out = PackRgb555(rgb.r, rgb.g, rgb.b);
    const RgbSample q = UnpackRgb555(out);
    const YuvSample qt = ForwardColorTransform(q.r, q.g, q.b);
    e[0] = c.y - qt.y, e[1] = c.u - qt.u, e[2] = c.v - qt.v;
    return out;
  }
};

// The error is taken from the source colour, not the corrected one: a weak dither that
// the format has always produced.
template <class Colour>
struct Rgb555Scheme {
  Colour colour;
  std::int32_t operator()(const std::int32_t* in, const std::int32_t* E, std::int32_t* e) const {
    const RgbSample s = colour(in);
    const RgbSample c = CorrectedRgb(s, E);
    const std::int32_t out = PackRgb555(c.r, c.g, c.b);
    const RgbSample q = UnpackRgb555(out);
    e[0] = s.r - q.r, e[1] = s.g - q.g, e[2] = s.b - q.b;
    return out;
  }
};

}  // namespace ov
