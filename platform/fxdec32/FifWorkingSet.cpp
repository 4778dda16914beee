#include "platform/fxdec32/FifWorkingSet.h"

#include <algorithm>

#include "platform/fxdec32/FifOutputScaler.h"
#include "platform/fxdec32/FifReconstruction.h"
#include "platform/fxdec32/FifSectionReader.h"

namespace ov::fxdec {
namespace {

// The output's part, for a picture shown at naturalWidth x naturalHeight.
std::uint64_t OutputBytes(std::int32_t naturalWidth, std::int32_t naturalHeight, const OutputRequest& r) {
  std::uint64_t output =
      FifOutputScaler::WorkingBytes(naturalWidth, naturalHeight, r.width, r.height, r.rectWidth, r.rectHeight);
  if (r.choosesPalette)
    output = std::max(output, FifOutputScaler::WorkingBytes(naturalWidth, naturalHeight, r.width, r.height, r.width,
                                                            r.height));
  if (r.indexed) output += kPaletteBytes;
  return output;
}

// The planes stay while a region is rebuilt into them, and while the output is made.
std::uint64_t Held(std::uint64_t planes, std::uint64_t regionBytes, std::uint64_t output) {
  return planes + std::max(regionBytes, output);
}

}  // namespace

std::uint64_t PictureBytes(std::uint32_t paddedWidth, std::uint32_t paddedHeight, std::uint32_t channels,
                           const RegionRect& largest, std::uint32_t levels, std::uint64_t* regionBytes) {
  *regionBytes = RegionCodesBytes(largest, channels, levels) + ReconstructionBytes(largest, channels, levels);
  return std::uint64_t{paddedWidth} * paddedHeight * channels;
}

std::uint64_t PictureBytes(const FifStreamHeader& h, std::uint32_t levels, std::uint64_t* regionBytes) {
  // The first region is the largest: the last row and column take what remains.
  return PictureBytes(h.paddedWidth, h.paddedHeight, h.channels, h.regions.front(), levels, regionBytes);
}

std::uint64_t DecodeBytes(const FifStreamHeader& h, std::size_t size, const OutputRequest& r) {
  std::uint64_t regionBytes = 0;
  const std::uint64_t planes = PictureBytes(h, LevelsPresent(h, size), &regionBytes);
  return Held(planes, regionBytes,
              OutputBytes(static_cast<std::int32_t>(h.NaturalWidth()), static_cast<std::int32_t>(h.NaturalHeight()), r));
}

std::uint64_t LeastDecodeBytes(std::uint32_t paddedWidth, std::uint32_t paddedHeight, std::uint32_t channels,
                               std::uint32_t regionWidth, std::uint32_t regionHeight) {
  std::uint64_t regionBytes = 0;
  const std::uint64_t planes =
      PictureBytes(paddedWidth, paddedHeight, channels, RegionRect{0, 0, regionWidth, regionHeight}, kLevels, &regionBytes);
  // One pixel at the picture's own size (the padded size stands for it: the output method
  // is the same and takes the same).
  OutputRequest pixel;
  pixel.width = static_cast<std::int32_t>(paddedWidth);
  pixel.height = static_cast<std::int32_t>(paddedHeight);
  pixel.rectWidth = pixel.rectHeight = 1;
  return Held(planes, regionBytes, OutputBytes(pixel.width, pixel.height, pixel));
}

}  // namespace ov::fxdec
