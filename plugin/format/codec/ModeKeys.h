// The four-character keys that name output modes, scale methods and encode methods, shared
// by scripting, the dialogs and both read roads, and what each mode key means for a read.
#pragma once

#include <cstdint>

namespace ov::format {

using ModeKey = std::uint32_t;

constexpr ModeKey Key(const char (&s)[5]) {
  return (ModeKey(std::uint8_t(s[0])) << 24) | (ModeKey(std::uint8_t(s[1])) << 16) |
         (ModeKey(std::uint8_t(s[2])) << 8) | ModeKey(std::uint8_t(s[3]));
}

constexpr ModeKey kModeRgb = Key("ov2r");
constexpr ModeKey kModeIndexedOptimal = Key("ov2o");
constexpr ModeKey kModeIndexedSystem = Key("ov2y");
constexpr ModeKey kModeIndexedCustom = Key("ov2c");
constexpr ModeKey kModeGray = Key("ov2g");
constexpr ModeKey kModeDuotone = Key("ov2d");
constexpr ModeKey kModeCmyk = Key("ov2k");
constexpr ModeKey kModeLab = Key("ov2l");
constexpr ModeKey kModeMultichannel = Key("ov2u");

constexpr ModeKey kScaleHq = Key("ov2%");
constexpr ModeKey kScaleFast = Key("ov2*");
constexpr ModeKey kScaleTurbo = Key("ov2^");

constexpr ModeKey kEncodeLossless = Key("ov2p");
constexpr ModeKey kEncodeVisuallyLossless = Key("ov2w");

bool IsIndexedModeKey(ModeKey key);
// Colour channels of an output in the mode (0 for multichannel and unknown keys).
int ChannelsForModeKey(ModeKey key);
// Whether a file of mode fileKey may be read as outputKey.
bool IsModeAllowed(ModeKey fileKey, ModeKey outputKey);
// The stored layout of 12-bit gray, which the plug-in refuses as a file it cannot read.
constexpr std::int32_t kGray12Layout = 15;
// The mode key of a native file's stored colour model (the codec's pixel-format layout);
// gray is duotone when the file's host image chunk says so. False for a layout that no mode
// reads.
bool StoredLayoutModeKey(std::int32_t layout, bool duotoneChunk, ModeKey* key);

// How a native read produces a mode: the codec's pixel format (interleaved, top-down), the
// colour bytes of a pixel and, for indexed keys, how the palette's entries are set.
enum class PaletteEntries { kNone, kFixed, kComputed };
struct ModeOutput {
  std::int32_t pixelFormat;
  std::int32_t colorBytes;
  PaletteEntries palette;
};
constexpr std::int32_t kInterleavedTopDown = 0x2100;
// False for a key that is none of the nine. fourBytePixels: RGB in four bytes a pixel.
bool OutputForModeKey(ModeKey key, bool fourBytePixels, ModeOutput* output);

// The codec's speed code of a scale-method key: HQ 0, fast 32, turbo 16; -1 for other keys.
std::int32_t ScaleMethodCode(ModeKey key);

}  // namespace ov::format
