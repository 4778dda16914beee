// The library's constant tables, shared read-only by every handle, and its attach and
// detach work. The tables are static arrays filled by one initialisation that cannot
// fail, so loading the library always succeeds and no run ever finds them missing.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct ConstantTables {
  // k * k for k = -4095..4095, addressed through the middle: Squares()[k].
  std::uint32_t squares[2 * 4095 + 1];
  // Every 16-bit offset value (eighths of a grey level, taken as an unsigned index)
  // clamped to -2047..2047.
  std::int32_t offsetClamp[65536];
  // Mean quantisers for differences -255..255, addressed through the middle: the coarse
  // one for 1x1 and 2x2 blocks, the fine one for 4x4 and larger.
  std::int32_t coarseQuantiser[511];
  std::int32_t fineQuantiser[511];

  const std::uint32_t* Squares() const { return squares + 4095; }
  // The quantiser of a tree level (0 = 1x1 .. 4 = 16x16), indexable by d in -255..255.
  const std::int32_t* LevelQuantiser(std::uint32_t level) const {
    return (level <= 1 ? coarseQuantiser : fineQuantiser) + 255;
  }
  // The five level quantisers in the form the range quadtree takes them.
  void LevelQuantisers(const std::int32_t* out[5]) const {
    for (std::uint32_t l = 0; l < 5; ++l) out[l] = LevelQuantiser(l);
  }
};

// The tables, filled on first use.
const ConstantTables& Tables();

// Library start and end, counted: the first attach fills the tables; the last detach
// closes every handle still open when the library is unloaded while the process goes on.
void AttachLibrary();
void DetachLibrary(bool processEnding);
std::int32_t AttachCount();

}  // namespace ov::fxenc
