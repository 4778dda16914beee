// Opens arbitrary bytes as a VXLG file and asks every question the codec engine can ask,
// on the whole input and on a prefix of it, as a growing download would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/format/AvailabilityMap.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "pixels/Palette.h"

namespace {

using namespace ov;

void AskEverything(VxlFileFacade& facade) {
  FileInfoRecord file;
  if (facade.GetFileInfo(&file) != 0) return;
  facade.GetDataSize();
  std::uint32_t count = 0, key = 0, size = 0;
  facade.GetKeyedRecordCount(-1, &count);
  for (std::uint32_t n = 0; n < count && n < 4; ++n) {
    facade.GetKeyedRecordList(-1, n, &key, &size);
    GrowableMemoryStream record;
    facade.ReadKeyedRecord(-1, n, record);
  }
  if (facade.HasProgressTable()) {
    PointList table;
    facade.ReadProgressTable(&table);
  }
  const std::uint32_t palettes = facade.GetPaletteCount();
  for (std::uint32_t n = 0; n <= palettes && n < 4; ++n) {  // one beyond the last, too
    Palette palette;
    facade.ReadPalette(n, &palette);
  }
  const std::uint32_t images = file.imageCount < 4 ? file.imageCount : 4;
  for (std::uint32_t i = 0; i <= images; ++i) {  // one beyond the last, too
    const std::int32_t image = static_cast<std::int32_t>(i);
    ImageInfoRecord info;
    if (facade.GetImageInfo(image, &info) != 0) continue;
    std::uint32_t sizes[kMaxTilePlanes];
    facade.GetMaxPlaneSizes(image, sizes);
    std::uint32_t w = 0, h = 0;
    facade.GetTileLayout(image, &w, &h);
    facade.GetKeyedRecordCount(image, &count);
    if (count > 0) {
      GrowableMemoryStream record;
      facade.ReadKeyedRecord(image, 0, record);
    }
    const std::uint32_t tiles = info.tileCount < 64 ? info.tileCount : 64;
    for (std::uint32_t t = 0; t <= tiles; ++t) {
      TileRecord tile;
      if (facade.GetTileRect(image, t, &tile) != 0) continue;
      for (std::uint16_t p = 0; p <= tile.planeCount; ++p) {
        GrowableMemoryStream plane;
        facade.ReadPlaneData(image, t, p, plane);
      }
    }
    AvailabilityMap map;
    if (map.Attach(&facade) == 0) {
      map.imageIndex = image;
      map.outputRect = Rect(0, 0, 3 * h + 1, 2 * w + 1);
      map.windowRect = map.outputRect;
      Rect r, win;
      map.ReachableRects(&r, &win);
      std::uint32_t bytes = 0;
      map.BytesNeededForScale(&bytes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // Exactly the input's bytes, in memory of their own: any read past them is seen.
  std::vector<std::uint8_t> bytes(data, data + size);
  VxlFileFacade facade;
  for (std::size_t cut : {size / 2, size}) {
    MemoryStream input(bytes.data(), static_cast<std::int32_t>(cut));
    ProbeVxlgSignature(input);
    facade.Open(&input);
    AskEverything(facade);
  }
  return 0;
}
