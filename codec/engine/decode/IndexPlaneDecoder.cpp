/*
 * Rebuilds the palette-index planes of one tile for the scaled renderer. SetImage accepts only the
 * indexed model, chooses how many colour planes to deliver from the scale mode and output format,
 * and reads the image's palette. WorkingBytes reckons the memory the stores will need, and
 * Allocate builds them. Each plane then goes through BeginTile and repeated Step calls: read the
 * coded bytes, decode them in Adam7 order into the index store, and, when scaled, expand the
 * indices through the palette. PlaneRegion and GroupRegion expose the result.
 */
#include <algorithm>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/decode/PlaneDecoder.h"
#include "codec/format/VxlLayout.h"
#include "pixels/ConverterRegistry.h"
#include "pixels/PixelFormat.h"
#include "pixels/PixelOperation.h"

namespace ov {

IndexPlaneDecoder::IndexPlaneDecoder(VxlFileFacade* facade) : PlaneDecoder(facade) {}

IndexPlaneDecoder::~IndexPlaneDecoder() { ReleaseWork(); }

void IndexPlaneDecoder::ReleaseWork() {
  delete indices;
  delete expanded;
  indices = expanded = nullptr;
  DisposeOperation(expander);
  expander = nullptr;
  stream.Free();
}

int IndexPlaneDecoder::SetImage(std::int32_t index, const ImageInfoRecord& info) {
  if (int status = PlaneDecoder::SetImage(index, info)) return status;
  // Any model but indexed is refused with kStatusTileMethod before any plane count changes.
  if (model != ModelIndexed) return kStatusTileMethod;
  coloursFromOnePlane = true;
  workingFormat = Indexed8;
  extraFormat = Samples8;
  depth = extraDepth = 8;
  colourPlanesToDecode = storedColourPlanes;
  if (scaleMode != 0) {
    // Scaled, the indices become the colours they stand for.
    if (outputFormat >= Samples8 && outputFormat <= Samples16) {
      // An output format in the Samples8 to Samples16 range takes no colour plane, so
      // planesToDecode counts only the extra channels.
      colourPlanesToDecode = 0;
    } else if (outputFormat == Gray8 || outputFormat == Gray12 || outputFormat == Gray16) {
      colourPlanesToDecode = 1;
      workingFormat = Gray8;
    } else {
      colourPlanesToDecode = 3;
      workingFormat = Rgb8;
    }
  }
  // For example, RGB output with one extra channel gives 3 + 1 = 4 planes.
  planesToDecode = static_cast<std::uint16_t>(colourPlanesToDecode + info.format.extraCount);

  // The image's colour table must be one the file has.
  const std::int32_t table = info.paletteIndex;
  // A negative table index or one past the file's palette count fails with kStatusPaletteIndex,
  // and nothing is read.
  if (table < 0 || static_cast<std::uint32_t>(table) >= file->GetPaletteCount()) return kStatusPaletteIndex;
  return file->ReadPalette(static_cast<std::uint32_t>(table), &palette);
}

int IndexPlaneDecoder::WorkingBytes(std::uint64_t* bytes) {
  std::uint64_t area = 0, stream = 0;
  if (int status = AreaAndStreamBytes(&area, &stream)) return status;
  // The index store and the expanded colours over the area, and the plane buffer the
  // Adam7 codec makes for the padded tile on each run, with its inflater's window.
  const std::uint64_t expandedPlanes = scaleMode != 0 ? colourPlanesToDecode : 0;
  *bytes = area * (1 + expandedPlanes) + std::uint64_t{tileWidth} * tileHeight + (std::uint64_t{1} << 16) + stream;
  return kStatusOk;
}

int IndexPlaneDecoder::Allocate() {
  // Stores from an earlier Allocate are freed first, so the call can be repeated.
  ReleaseWork();
  std::int32_t count = 0;
  int status = AllocateStream(&count);
  if (status == kStatusOk) {
    indices = new (std::nothrow) PlanarStore(1, 8, count);
    status = indices == nullptr ? kStatusNoMemory : indices->Allocate();
  }
  // The expanded store and its converter exist only when scaling with at least one colour plane,
  // which a Samples output never has.
  if (status == kStatusOk && scaleMode != 0 && colourPlanesToDecode > 0) {
    expanded = new (std::nothrow) PlanarStore(colourPlanesToDecode, 8, count);
    status = expanded == nullptr ? kStatusNoMemory : expanded->Allocate();
    if (status == kStatusOk) {
      expander = GetConverter(Indexed8, colourPlanesToDecode == 1 ? Gray8 : Rgb8);
      // A missing converter is reported as kStatusNoMemory.
      status = expander == nullptr ? kStatusNoMemory : expander->SetPalettes(&palette, nullptr);
    }
  }
  // Any failure frees everything, so no partial set of stores stays behind.
  if (status != kStatusOk) ReleaseWork();
  return status;
}

int IndexPlaneDecoder::BeginTile(std::uint32_t t, std::uint16_t plane) {
  if (plane >= planesToDecode || indices == nullptr) return kStatusRendererNotReady;
  const bool sameTile = t == currentTile;
  // Every colour plane comes from the one index plane; an extra plane replaces it.
  const bool indexPlaneHeld = sameTile && IsColourPlane(currentPlane) && Finished();
  const bool sameAsDone = sameTile && plane == currentPlane && Finished();
  bool changed = false;
  if (int status = EnterTile(t, MethodAdam7, &changed)) return status;
  decodedLevel = 0;
  // A plane is skipped only when EnterTile loaded no new tile. For RGB planes 0, 1 and 2 on one
  // tile, plane 0 decodes and expands all three channels, so planes 1 and 2 start finished.
  const bool done = !changed && (sameAsDone || (IsColourPlane(plane) && indexPlaneHeld));
  currentPlane = plane;
  // State 3 is past 2, so Finished is true at once.
  stepState = done ? 3 : 0;
  return kStatusOk;
}

int IndexPlaneDecoder::Step() {
  const Rect padded(margin, margin, margin + static_cast<std::int32_t>(tile.paddedHeight),
                    margin + static_cast<std::int32_t>(tile.paddedWidth));
  switch (stepState) {
    case 0:
      // Every colour plane reads stored plane 0; extras map past the stored colour planes.
      if (int status = ReadPlane(StoredPlane(currentPlane))) return status;
      stepState = 1;
      return kStatusOk;
    case 1: {
      ByteStream* streams[1] = {&stream};
      if (int status = codec.Decode(streams, AreaRegion(indices).SubRegion(padded))) return status;
      // Only a colour plane in a scaled decode needs expansion; the rest end here.
      stepState = scaleMode != 0 && IsColourPlane(currentPlane) ? 2 : 3;
      return kStatusOk;
    }
    case 2:
      // One run expands every colour channel of the padded tile at once.
      if (int status = expander->Run(AreaRegion(indices).SubRegion(padded), AreaRegion(expanded).SubRegion(padded)))
        return status;
      stepState = 3;
      return kStatusOk;
    default:
      return kStatusOk;
  }
}

PixelRegion IndexPlaneDecoder::PlaneRegion() const {
  if (indices == nullptr) return PixelRegion();
  const Rect padded = ContentRect();
  // A scaled colour plane is one channel of the expanded store, covering only the samples that
  // hold the tile.
  if (scaleMode != 0 && IsColourPlane(currentPlane) && expanded != nullptr)
    return AreaRegion(expanded).SubRegionChannels(padded, 1, &currentPlane);
  return AreaRegion(indices).SubRegion(padded);
}

PixelRegion IndexPlaneDecoder::GroupRegion() const {
  if (indices == nullptr) return PixelRegion();
  // When no expanded store was made (no colour planes), the group falls back to the index store.
  if (scaleMode != 0 && expanded != nullptr) return AreaRegion(expanded).SubRegion(ContentRect());
  return AreaRegion(indices).SubRegion(ContentRect());
}

}  // namespace ov
