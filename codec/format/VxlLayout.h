// The vocabulary of the VXLG file layout: signature, level tags, colour models and their
// plane counts, coding methods, and the limits every reader and writer keeps.
#pragma once

#include <cstdint>

namespace ov {

constexpr std::uint8_t kVxlgSignature[8] = {'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0A};
// Files of this system carry this format version.
constexpr std::uint32_t kVxlgVersion = 9;

enum LevelTag : std::uint8_t {
  LevelImageList = 0x49,   // 'I'
  LevelImage = 0x46,       // 'F'
  LevelImageAt = 0x66,     // 'f'
  LevelTile = 0x50,        // 'P'
  LevelTileRect = 0x70,    // 'p'
  LevelTileRepeat = 0x71,  // 'q'
  LevelPlane = 0x53,       // 'S'
};

enum ColorModel : std::uint8_t {
  ModelExtrasOnly = 0,
  ModelGray8 = 1,
  ModelGrayDeep = 2,
  ModelIndexed = 3,
  ModelRgb = 4,
  ModelCmyk = 5,
  ModelLab = 6,
};
constexpr std::uint8_t kLastColorModel = ModelLab;

enum CodingMethod : std::uint16_t {
  MethodZerotree = 1,
  MethodAdam7 = 0x1001,
};

constexpr std::uint8_t kMaxExtraChannels = 24;
// A tile's planes are coded by one plane codec and shown through one region: at most 24.
constexpr std::uint32_t kMaxTilePlanes = 24;

// A tile's padded side is its side rounded up to a multiple of 8, and at least 8: the tile
// codecs work on such sides, and the engine sizes its tile buffers by them.
inline bool IsPaddedSize(std::uint64_t padded, std::uint64_t size) {
  return padded >= 8 && padded % 8 == 0 && padded >= size && padded - size < 8;
}

// Colour planes of a model (0 for a model the format does not know).
inline std::uint32_t ColorPlaneCount(std::uint8_t model) {
  static constexpr std::uint8_t kPlanes[] = {0, 1, 1, 1, 3, 4, 3};
  return model <= kLastColorModel ? kPlanes[model] : 0;
}

}  // namespace ov
