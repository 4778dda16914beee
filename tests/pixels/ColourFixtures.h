// Small fixtures shared by the colour tests: palettes loaded from a list of entry words,
// gray entries, and dither error rows sized for an image.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "pixels/DitherErrorRows.h"
#include "pixels/Palette.h"

namespace ov::testing {

inline void LoadPalette(Palette& p, const std::vector<std::uint32_t>& entries) {
  p.count = static_cast<std::uint16_t>(entries.size());
  ASSERT_EQ(p.AllocateEntries(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) p.entries[i] = entries[i];
}

inline std::uint32_t GrayEntry(std::uint32_t v) { return PaletteEntry(v, v, v); }

// Sizes the error rows as their owner does before Allocate.
inline void SizeErrorRows(DitherErrorRows& d, std::uint16_t channels, std::int16_t sourceDepth, int fullWidth,
                          int rectWidth, int rectHeight) {
  d.channelCount = channels;
  d.SetDepth(sourceDepth);
  d.fullWidth = fullWidth;
  d.fullHeight = 100;
  d.rectWidth = rectWidth;
  d.rectHeight = rectHeight;
}

}  // namespace ov::testing
