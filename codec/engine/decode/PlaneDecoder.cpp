/*
 * Holds the state and geometry that both plane decoders share. The engine converter lookup retries
 * a pair under gray names when the registry only writes for those. SetImage records plane counts
 * and resets the tile and memory caches. AreaAndStreamBytes reads the largest coded plane and
 * caches it for the next AllocateStream only. AreaRegion, DecodedRect and ContentRect give
 * rectangles in tile-area coordinates, offset by the margin. EnterTile and ReadPlane fetch a
 * tile's record and a plane's coded bytes.
 */
#include "codec/engine/decode/PlaneDecoder.h"

#include <algorithm>

#include "codec/engine/CodecErrors.h"
#include "codec/format/VxlLayout.h"
#include "pixels/ConverterRegistry.h"
#include "pixels/PixelFormat.h"
#include "pixels/PixelOperation.h"

namespace ov {
namespace {

// Any other format passes through unchanged.
std::int32_t GrayName(std::int32_t format) {
  switch (format) {
    case Samples8: return Gray8;
    case Samples12: return Gray12;
    case Samples16: return Gray16;
    default: return format;
  }
}

}  // namespace

PixelConverter* GetEngineConverter(std::int32_t from, std::int32_t to) {
  PixelConverter* converter = GetConverter(from, to);
  // The shared null converter means the pair writes nothing, so the gray names are tried instead;
  // their result is returned even if it is null too.
  if (converter != NullConverter::Shared()) return converter;
  return GetConverter(GrayName(from), GrayName(to));
}

bool HasEngineConverter(std::int32_t from, std::int32_t to) {
  PixelConverter* converter = GetEngineConverter(from, to);
  // Both nullptr and the shared null converter count as absent; the converter is disposed once
  // checked.
  const bool has = converter != nullptr && converter != NullConverter::Shared();
  DisposeOperation(converter);
  return has;
}

int PlaneDecoder::SetImage(std::int32_t index, const ImageInfoRecord& info) {
  imageIndex = index;
  model = info.format.model;
  fraction = info.fraction;
  storedColourPlanes = static_cast<std::uint16_t>(ColorPlaneCount(model));
  storedPlanes = static_cast<std::uint16_t>(storedColourPlanes + info.format.extraCount);
  // The sentinel makes the next EnterTile read a tile record.
  currentTile = 0xFFFFFFFFu;
  largestPlaneReckoned = false;
  // Planes beyond what one region can show cannot be decoded.
  if (storedPlanes > kMaxTilePlanes) return kStatusTooManyChannels;
  return kStatusOk;
}

int PlaneDecoder::ReadTileLayout() { return file->GetTileLayout(imageIndex, &tileWidth, &tileHeight); }

int PlaneDecoder::AreaPixelCount(std::int32_t* count) const {
  // 64-bit arithmetic keeps the sums and product from overflowing; for 256 + 4 on each side, n =
  // 67600 and n * 2 = 135200.
  const std::int64_t w = std::int64_t{tileWidth} + margin, h = std::int64_t{tileHeight} + margin;
  const std::int64_t n = w * h;
  // Every store of the area, at up to 2 bytes a sample, must stay addressable in 31 bits.
  if (tileWidth == 0 || tileHeight == 0 || n * 2 > INT32_MAX) return kStatusNoMemory;
  *count = static_cast<std::int32_t>(n);
  return kStatusOk;
}

int PlaneDecoder::LargestPlane(std::uint32_t* largest) {
  std::uint32_t sizes[kMaxTilePlanes] = {};
  if (int status = file->GetMaxPlaneSizes(imageIndex, sizes)) return status;
  *largest = *std::max_element(sizes, sizes + storedPlanes);
  return kStatusOk;
}

int PlaneDecoder::AreaAndStreamBytes(std::uint64_t* pixels, std::uint64_t* streamBytes) {
  *pixels = (std::uint64_t{tileWidth} + static_cast<std::uint64_t>(margin)) *
            (std::uint64_t{tileHeight} + static_cast<std::uint64_t>(margin));
  // The cache is cleared before the read, so a failed read leaves nothing stale.
  largestPlaneReckoned = false;
  if (int status = LargestPlane(&reckonedLargestPlane)) return status;
  largestPlaneReckoned = true;
  *streamBytes = reckonedLargestPlane;
  return kStatusOk;
}

int PlaneDecoder::AllocateStream(std::int32_t* count) {
  std::uint32_t largest = reckonedLargestPlane;
  // The cached size is used at most once; clearing the flag makes any later allocation read the
  // headers again.
  const bool reckoned = largestPlaneReckoned;
  largestPlaneReckoned = false;
  if (int status = AreaPixelCount(count)) return status;
  if (!reckoned) {
    if (int status = LargestPlane(&largest)) return status;
  }
  // The stream size must fit in 32 signed bits.
  if (largest > static_cast<std::uint32_t>(INT32_MAX)) return kStatusNoMemory;
  return stream.Allocate(static_cast<std::int32_t>(largest));
}

PixelRegion PlaneDecoder::AreaRegion(PixelStore* store) const {
  PixelRegion region;
  const std::int32_t w = static_cast<std::int32_t>(tileWidth) + margin;
  const std::int32_t h = static_cast<std::int32_t>(tileHeight) + margin;
  // The region spans the whole area, margin included, with rows w * pixelStep bytes apart.
  region.Set(Rect(0, 0, h, w), store, w * store->pixelStep, h, store->channelCount, IdentityChannelList, 0);
  return region;
}

Rect PlaneDecoder::DecodedRect() const {
  const std::int32_t w = ShiftByLevel(static_cast<std::int32_t>(tile.paddedWidth), decodedLevel);
  const std::int32_t h = ShiftByLevel(static_cast<std::int32_t>(tile.paddedHeight), decodedLevel);
  return Rect(margin, margin, margin + h, margin + w);
}

Rect PlaneDecoder::ContentRect() const {
  // The samples that hold some of the tile itself: the padding the encoder added beyond
  // the image is no picture to scale from.
  const int n = -decodedLevel;
  // This is ceiling division by 2^n. At level -2, a width of 100 gives (100 + 3) >> 2 = 25 and 101
  // gives 26; at level 0 the width is unchanged.
  const std::int64_t w = (std::int64_t{tile.rect.Width()} + (std::int64_t{1} << n) - 1) >> n;
  const std::int64_t h = (std::int64_t{tile.rect.Height()} + (std::int64_t{1} << n) - 1) >> n;
  return Rect(margin, margin, margin + static_cast<std::int32_t>(h), margin + static_cast<std::int32_t>(w));
}

int PlaneDecoder::EnterTile(std::uint32_t t, std::uint16_t method, bool* changed) {
  *changed = false;
  // When the tile is unchanged nothing is read and `changed` stays false.
  if (t == currentTile) return kStatusOk;
  TileRecord record;
  if (int status = file->GetTileRect(imageIndex, t, &record)) return status;
  if (record.method != method) return kStatusTileMethod;
  // Every tile fits the layout the stores were made for.
  if (record.paddedWidth > tileWidth || record.paddedHeight > tileHeight) return kStatusForeign;
  // The tile state changes only after every check passes.
  tile = record;
  currentTile = t;
  *changed = true;
  return kStatusOk;
}

int PlaneDecoder::ReadPlane(std::uint16_t storedPlane) {
  // The stream is emptied first, so the read starts it afresh for this plane.
  stream.Empty();
  return file->ReadPlaneData(imageIndex, currentTile, storedPlane, stream);
}

}  // namespace ov
