#include "codec/engine/PixelFormatCode.h"

#include "codec/engine/CodecErrors.h"
#include "pixels/PixelFormat.h"

namespace ov {
namespace {

// One pixel layout. Extra channels follow the colour positions: the alpha sample first
// where there is one, then the positions after the pixel's own samples.
struct LayoutRow {
  std::int32_t format;
  std::uint8_t colourChannels;
  std::uint8_t samplesPerPixel;
  std::uint8_t colour[4];  // positions of the colour channels
  std::int8_t alphaAt;     // position of the alpha sample, -1 none
  std::uint8_t colourBits;
  std::uint8_t extraBits;
};

constexpr LayoutRow kLayouts[] = {
    {Rgb8, 3, 3, {0, 1, 2}, -1, 8, 8},              // 0 R G B
    {Rgb8, 3, 3, {2, 1, 0}, -1, 8, 8},              // 1 B G R
    {Rgb8, 3, 4, {0, 1, 2}, -1, 8, 8},              // 2 R G B pad
    {Rgb8, 3, 4, {2, 1, 0}, -1, 8, 8},              // 3 B G R pad
    {Rgb8, 3, 4, {0, 1, 2}, 3, 8, 8},               // 4 R G B A
    {Rgb8, 3, 4, {2, 1, 0}, 3, 8, 8},               // 5 B G R A
    {Rgb8, 3, 4, {1, 2, 3}, -1, 8, 8},              // 6 pad R G B
    {Rgb8, 3, 4, {3, 2, 1}, -1, 8, 8},              // 7 pad B G R
    {Rgb8, 3, 4, {1, 2, 3}, 0, 8, 8},               // 8 A R G B
    {Rgb8, 3, 4, {3, 2, 1}, 0, 8, 8},               // 9 A B G R
    {Rgb555, 1, 1, {0}, -1, 16, 8},                 // 10 5-5-5 word
    {Rgb555Dithered, 1, 1, {0}, -1, 16, 8},         // 11 5-5-5 word, dithered
    {Indexed8, 1, 1, {0}, -1, 8, 8},                // 12 palette index
    {Indexed8Dithered, 1, 1, {0}, -1, 8, 8},        // 13 palette index, dithered
    {Gray8, 1, 1, {0}, -1, 8, 8},                   // 14 gray
    {Gray12, 1, 1, {0}, -1, 12, 12},                // 15 gray, 12 bits in 16
    {Cmyk8, 4, 4, {0, 1, 2, 3}, -1, 8, 8},          // 16 C M Y K
    {Samples8, 0, 0, {}, -1, 8, 8},                 // 17 extra channels only
    {Lab8, 3, 3, {0, 1, 2}, -1, 8, 8},              // 18 L a b
};
constexpr std::uint32_t kLayoutCount = sizeof(kLayouts) / sizeof(kLayouts[0]);

}  // namespace

std::int32_t ParsePixelFormat(std::uint32_t code, ParsedPixelFormat* out) {
  const std::uint32_t layout = code & 0xFF;
  const std::uint32_t rowOrder = (code >> 8) & 0xF;
  const std::uint32_t organisation = (code >> 12) & 0xF;
  if (layout >= kLayoutCount || (rowOrder != 1 && rowOrder != 2) || organisation > 2) return kCodecBadPixelFormat;

  const LayoutRow& row = kLayouts[layout];
  ParsedPixelFormat p;
  p.format = row.format;
  p.colourChannels = row.colourChannels;
  p.samplesPerPixel = row.samplesPerPixel;
  std::uint16_t k = 0;
  for (; k < row.colourChannels; ++k) p.positions[k] = row.colour[k];
  if (row.alphaAt >= 0) p.positions[k++] = static_cast<std::uint16_t>(row.alphaAt);
  // The rest continue after the pixel's samples; a list that would run past the last
  // position keeps repeating it.
  for (std::uint16_t next = row.samplesPerPixel; k < kPositionCount; ++k, ++next)
    p.positions[k] = next < kPositionCount ? next : kPositionCount - 1;
  p.colourBits = row.colourBits;
  p.extraBits = row.extraBits;
  p.alpha = row.alphaAt >= 0 ? 1 : 0;
  p.bottomUp = rowOrder == 2 ? 1 : 0;
  p.organisation = static_cast<std::uint8_t>(organisation);
  if (organisation == 0) {
    p.colourPlanes = row.colourChannels != 0 ? 1 : 0;
    p.planar = 0;
    p.separateExtras = 1;
  } else {
    p.colourPlanes = row.colourChannels;
    p.planar = organisation == 1 ? 1 : 0;
    p.separateExtras = organisation == 1 ? 1 : 0;
    p.alpha = 0;
  }
  *out = p;
  return kCodecOk;
}

std::int32_t CheckChannelCounts(const ParsedPixelFormat& parsed, std::uint32_t extraCount) {
  const std::uint64_t colour = std::uint64_t{parsed.colourChannels} + extraCount;
  const std::uint64_t samples = std::uint64_t{parsed.samplesPerPixel} + extraCount;
  return colour > kMaxChannels || samples > kMaxChannels ? kCodecTooManyChannels : kCodecOk;
}

}  // namespace ov
