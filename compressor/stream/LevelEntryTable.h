// The level entry table of the code stream: for each level, the schedule entries of its
// block size as three bytes each, which tell the reader how the entries' codes are laid
// out (search kind, domain step divisor, channels, isometry and contrast-scale fields).
// The channel 2 flag is not written: channel 2 is served by the entries of channel 1.
#pragma once

#include <cstdint>

namespace ov::fif {

struct LevelEntry {
  std::uint32_t searchKind = 0;   // 0 co-located, 1 local, 2 global (4 bits in the table)
  std::uint32_t stepDivisor = 0;  // 2 domains from the decimated plane, 1 full scale (2 bits)
  std::uint32_t channel0 = 0, channel1 = 0;
  std::uint32_t isometryBase = 0, isometryCount = 0;      // 4 bits each
  std::uint32_t contrastMinimum = 0, contrastRange = 0;  // 4 bits each

  bool Serves(std::uint32_t channel) const { return (channel == 0 ? channel0 : channel1) != 0; }
  // Bits of a field that holds values 0..count - 1.
  static std::uint32_t FieldBits(std::uint32_t count) {
    std::uint32_t bits = 0;
    for (std::uint32_t v = count > 0 ? count - 1 : 0; v; v >>= 1) ++bits;
    return bits;
  }
  std::uint32_t IsometryBits() const { return FieldBits(isometryCount); }
  std::uint32_t ContrastBits() const { return FieldBits(contrastRange); }
  // Raw width of a local candidate code.
  std::uint32_t AddressBits() const { return stepDivisor == 2 ? 6 : 5; }
};

inline void PackLevelEntry(const LevelEntry& e, std::uint8_t out[3]) {
  out[0] = static_cast<std::uint8_t>((e.channel1 ? 0x80 : 0) | (e.channel0 ? 0x40 : 0) | ((e.stepDivisor & 3) << 4) |
                                     (e.searchKind & 15));
  out[1] = static_cast<std::uint8_t>(((e.isometryBase & 15) << 4) | (e.isometryCount & 15));
  out[2] = static_cast<std::uint8_t>(((e.contrastMinimum & 15) << 4) | (e.contrastRange & 15));
}

inline LevelEntry UnpackLevelEntry(const std::uint8_t in[3]) {
  LevelEntry e;
  e.channel1 = (in[0] >> 7) & 1;
  e.channel0 = (in[0] >> 6) & 1;
  e.stepDivisor = (in[0] >> 4) & 3;
  e.searchKind = in[0] & 15;
  e.isometryBase = in[1] >> 4;
  e.isometryCount = in[1] & 15;
  e.contrastMinimum = in[2] >> 4;
  e.contrastRange = in[2] & 15;
  return e;
}

// The contrast scale, in sixteenths, of a contrast-scale index 0..4.
inline std::uint32_t ContrastScaleOfIndex(std::uint32_t index) { return index <= 4 ? 8 + 2 * index : 0; }

}  // namespace ov::fif
