// Colour tables across the VXLG interface: a caller's VXLGPaletteSpec into a Palette of
// the engine, and a Palette back into the caller's colour data in one of the three layouts.
#pragma once

#include <cstdint>

#include "codec/engine/ParameterBlocks.h"
#include "pixels/Palette.h"

namespace ov {

// Fills palette from a VXLGPaletteSpec: entries R | G<<8 | B<<16 | flag<<24 with the flag bytes
// 0 → unused (0x80), 2 → free (1), others → fixed (0). 0; -18010 for a count (low 16
// bits) outside 1..256 or an unknown layout; -18000 for missing colour data; -18004 when
// the entries cannot be allocated. Nothing changes on a refusal before the allocation.
std::int32_t PaletteFromSpec(const VXLGPaletteSpec& spec, Palette* palette);

// Writes the palette's count entries into destination in the layout (0: R, G, B of each
// 4-byte entry after the 4-byte header, the fourth byte untouched; 1: R, G, B as c x 257
// in each 8-byte entry after the 8-byte header, the value field untouched; 2: one byte
// into each plane). Flag bytes and the transparent index are not written. 0, -18010 for
// an unknown layout, -18000 for a null destination.
std::int32_t PaletteToSpec(const Palette& palette, void* destination, std::int32_t layout);

}  // namespace ov
