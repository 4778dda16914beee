/*
 * Holds one process-wide table set and an attach count. Tables fills the set on its first call
 * through a function-local static, which C++ initialises once even when first calls race. The
 * first AttachLibrary makes that call, and the last DetachLibrary closes every open context unless
 * the process is ending.
 */
#include "compressor/interface/LibraryTables.h"

#include "compressor/interface/CompressorContext.h"

namespace ov::fxenc {
namespace {

ConstantTables g_tables;
std::int32_t g_attachCount = 0;

// Quantiser value for d >= 0; both are odd functions.
std::int32_t CoarseLevel(std::int32_t d) {
  if (d <= 1) return 0;
  if (d <= 4) return 3;
  if (d <= 7) return 6;
  if (d <= 12) return 10;
  if (d >= 253) return 255;
  // Steps of 5 from 13 up: d = 20 gives 15 + 5 * 1 = 20, and d = 252 gives 15 + 5 * 47 = 250.
  return 15 + 5 * ((d - 13) / 5);
}

std::int32_t FineLevel(std::int32_t d) {
  static const std::int32_t small[13] = {0, 1, 2, 2, 5, 5, 5, 8, 8, 8, 11, 11, 11};
  if (d <= 12) return small[d];
  if (d >= 253) return 255;
  return 15 + 5 * ((d - 13) / 5);
}

void FillTables(ConstantTables& t) {
  for (std::int32_t k = -4095; k <= 4095; ++k)
    t.squares[k + 4095] = static_cast<std::uint32_t>(k * k);
  for (std::uint32_t i = 0; i < 65536; ++i) {
    // The index is read as a signed 16-bit value: 0xFFFF is -1 and stays -1, while 0x8000 is
    // -32768 and clamps to -2047.
    const std::int32_t v = static_cast<std::int16_t>(static_cast<std::uint16_t>(i));
    t.offsetClamp[i] = v < -2047 ? -2047 : (v > 2047 ? 2047 : v);
  }
  for (std::int32_t d = -255; d <= 255; ++d) {
    const std::int32_t m = d < 0 ? -d : d;
    const std::int32_t sign = d < 0 ? -1 : 1;
    t.coarseQuantiser[d + 255] = sign * CoarseLevel(m);
    t.fineQuantiser[d + 255] = sign * FineLevel(m);
  }
}

}  // namespace

const ConstantTables& Tables() {
  static const bool filled = (FillTables(g_tables), true);
  (void)filled;
  return g_tables;
}

void AttachLibrary() {
  if (g_attachCount++ == 0) Tables();
}

void DetachLibrary(bool processEnding) {
  if (g_attachCount == 0 || --g_attachCount != 0) return;
  // Unloaded while the process goes on: nothing of an open handle may stay behind.
  if (!processEnding) CloseAllContexts();
}

std::int32_t AttachCount() { return g_attachCount; }

}  // namespace ov::fxenc
