// The reader of a tile: its header ('P' full, 'p' with its size, 'q' at the image's
// nominal size, or none when its only plane carries an 'S' header) and its planes,
// interleaved under the tile's layer tables.
#pragma once

#include "codec/format/VxlPlaneReader.h"

namespace ov {

class VxlTileReader : public VxlLevelReader {
 public:
  // Enough for a 'p' or 'q' header over n planes with up to 16 layers.
  std::uint32_t EstimateHeaderSize(std::uint32_t n) const override { return 120 * n + 21; }
  int Open(ByteStream* source, std::uint32_t offset) override;
  // Planes have no headers: their layer 0 is coded data and counts.
  int DataSize(std::uint32_t* out) override { return ChildrenDataSize(out, true); }

  // Per plane, its bytes within the first `limit` bytes of the tile (0: all present).
  int GetPlaneSizes(std::uint32_t* out, std::uint32_t limit);
  int ReadPlane(std::uint32_t index, ByteStream& sink);
  int ReadAll(ByteStream* const* sinks);

  VxlPlaneReader plane;
  std::int32_t planeMerged = 0;
  ImageFormat format;
  std::int32_t paletteIndex = -1;
  std::uint32_t width = 0, height = 0, paddedWidth = 0, paddedHeight = 0;
  std::uint16_t method = 0;
  std::uint32_t nominalWidth = 0, nominalHeight = 0;
  // Under an image header: the image's plane count, which every tile must have (0: any).
  std::uint32_t expectedPlanes = 0;

 protected:
  VxlLevelReader* Child() override { return &plane; }

 private:
  bool SinglePlaneFile() const { return planeMerged && itemCount == 1 && plane.IsOpened(); }
  int OpenWithoutHeader();
};

}  // namespace ov
