/*
 * Answers what each four-character mode key means for a read: how many colour channels it has,
 * which output modes a file's mode may open as, which key a stored codec layout maps to, and the
 * codec pixel format, colour bytes and palette handling that produce the output. Scale-method keys
 * map to the codec's speed codes. The functions with an out pointer leave it untouched when they
 * return false.
 */
#include "plugin/format/codec/ModeKeys.h"

namespace ov::format {

bool IsIndexedModeKey(ModeKey key) {
  return key == kModeIndexedOptimal || key == kModeIndexedSystem || key == kModeIndexedCustom;
}

int ChannelsForModeKey(ModeKey key) {
  // Multichannel and unknown keys fall through every test to 0.
  if (key == kModeRgb || key == kModeLab) return 3;
  if (IsIndexedModeKey(key) || key == kModeGray || key == kModeDuotone) return 1;
  if (key == kModeCmyk) return 4;
  return 0;
}

bool IsModeAllowed(ModeKey fileKey, ModeKey outputKey) {
  // Colour and gray files open as colour, indexed or gray; the other modes only as
  // themselves, and duotone also as gray.
  const bool toColourFamily = outputKey == kModeRgb || IsIndexedModeKey(outputKey) || outputKey == kModeGray;
  // For example an RGB file may open as indexed or gray and a duotone file as gray, but a CMYK
  // file only as CMYK.
  if (fileKey == kModeRgb || IsIndexedModeKey(fileKey) || fileKey == kModeGray) return toColourFamily;
  if (fileKey == kModeDuotone) return outputKey == kModeDuotone || outputKey == kModeGray;
  if (fileKey == kModeCmyk || fileKey == kModeLab || fileKey == kModeMultichannel) return outputKey == fileKey;
  return false;
}

// Layout 14 is gray unless the duotone chunk was found; 15, the 12-bit gray layout, and any other
// unlisted layout return false.
bool StoredLayoutModeKey(std::int32_t layout, bool duotoneChunk, ModeKey* key) {
  switch (layout) {
    case 0: *key = kModeRgb; return true;
    case 12: *key = kModeIndexedOptimal; return true;
    case 14: *key = duotoneChunk ? kModeDuotone : kModeGray; return true;
    case 16: *key = kModeCmyk; return true;
    case 17: *key = kModeMultichannel; return true;
    case 18: *key = kModeLab; return true;
    default: return false;
  }
}

bool OutputForModeKey(ModeKey key, bool fourBytePixels, ModeOutput* output) {
  // Each pixel format is kInterleavedTopDown plus the matching stored layout code: gray gives
  // 0x2100 + 14 = 0x210E, and RGB in four bytes a pixel uses 6 instead of 0. Multichannel has no
  // colour bytes; the reader adds the image's extra channels.
  if (key == kModeIndexedOptimal) {
    *output = {kInterleavedTopDown + 13, 1, PaletteEntries::kComputed};
  } else if (key == kModeIndexedSystem || key == kModeIndexedCustom) {
    *output = {kInterleavedTopDown + 13, 1, PaletteEntries::kFixed};
  } else if (key == kModeGray || key == kModeDuotone) {
    *output = {kInterleavedTopDown + 14, 1, PaletteEntries::kNone};
  } else if (key == kModeCmyk) {
    *output = {kInterleavedTopDown + 16, 4, PaletteEntries::kNone};
  } else if (key == kModeLab) {
    *output = {kInterleavedTopDown + 18, 3, PaletteEntries::kNone};
  } else if (key == kModeRgb) {
    *output = fourBytePixels ? ModeOutput{kInterleavedTopDown + 6, 4, PaletteEntries::kNone}
                             : ModeOutput{kInterleavedTopDown + 0, 3, PaletteEntries::kNone};
  } else if (key == kModeMultichannel) {
    *output = {kInterleavedTopDown + 17, 0, PaletteEntries::kNone};
  } else {
    return false;
  }
  return true;
}

std::int32_t ScaleMethodCode(ModeKey key) {
  // Mode and encode keys are not scale methods and also give -1.
  if (key == kScaleHq) return 0;
  if (key == kScaleFast) return 32;
  if (key == kScaleTurbo) return 16;
  return -1;
}

}  // namespace ov::format
