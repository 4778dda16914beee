#include "platform/fxdec32/FifWorkingSet.h"

#include <algorithm>

#include "platform/fxdec32/FifOutputScaler.h"
#include "platform/fxdec32/FifReconstruction.h"
#include "platform/fxdec32/FifSectionReader.h"

namespace ov::fxdec {

std::uint64_t PictureBytes(const FifStreamHeader& h, std::uint32_t levels, std::uint64_t* regionBytes) {
  *regionBytes = 0;
  for (const RegionRect& rect : h.regions)
    *regionBytes = std::max(*regionBytes, RegionCodesBytes(rect, h.channels, levels) +
                                              ReconstructionBytes(rect, h.channels, levels));
  return std::uint64_t{h.paddedWidth} * h.paddedHeight * h.channels;
}

std::uint64_t DecodeBytes(const FifStreamHeader& h, std::size_t size, const OutputRequest& r) {
  std::uint64_t regionBytes = 0;
  const std::uint64_t planes = PictureBytes(h, LevelsPresent(h, size), &regionBytes);
  const std::int32_t w = static_cast<std::int32_t>(h.NaturalWidth()), hh = static_cast<std::int32_t>(h.NaturalHeight());
  std::uint64_t output = FifOutputScaler::WorkingBytes(w, hh, r.width, r.height, r.rectWidth, r.rectHeight);
  if (r.choosesPalette)
    output = std::max(output, FifOutputScaler::WorkingBytes(w, hh, r.width, r.height, r.width, r.height));
  if (r.indexed) output += kPaletteBytes;
  return planes + std::max(regionBytes, std::uint64_t{static_cast<std::uint32_t>(w)} * static_cast<std::uint32_t>(hh) * 3 + output);
}

}  // namespace ov::fxdec
