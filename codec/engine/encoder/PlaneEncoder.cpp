/*
 * Holds what every plane encoder shares: channel counts taken from the format, the tile grid, one
 * working store sized for the padded first tile, the caller's pixel regions and one output stream
 * per plane. SetFormat and SetRect must come before Allocate, because Allocate reads the plane
 * count and the grid. For each tile, BeginTile sets state 0, FeedPixels moves it to 1, and the
 * subclass's Step advances it to the write and done states it passed to the constructor. The
 * streams belong here until WriteTile hands them to the writer.
 */
#include "codec/engine/encoder/PlaneEncoder.h"

#include <new>

#include "codec/format/EngineRecords.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/VxlWriterFacade.h"
#include "pixels/PixelFormat.h"

namespace ov {
namespace {

// For example, 250 becomes 256, 256 stays 256, and 0 or 1 become 8.
std::uint32_t PaddedExtent(std::int32_t extent) {
  // Multiples of 8, and at least 8: an empty tile is stored with the smallest padding.
  const std::uint32_t padded = (static_cast<std::uint32_t>(extent) + 7u) & ~7u;
  return padded < 8 ? 8 : padded;
}

}  // namespace

std::int32_t WorkingColourChannels(std::int32_t pixelFormat) {
  switch (pixelFormat) {
    case Samples8:
    case Chroma8:
    case Signed9:
    case Samples9:
    case Samples12:
    case Samples16: return 0;
    case Gray8:
    case Gray12:
    case Gray16:
    case Indexed8:
    case Indexed8Dithered: return 1;
    case Yuv8:
    case Yuv16:
    case Rgb555:
    case Rgb555Dithered:
    case Rgb8:
    case Lab8: return 3;
    case YuvK16:
    case Cmyk8:
    case Cmyk9: return 4;
    default: return -1;
  }
}

// tileState starts at the done state, so before the first BeginTile the encoder reports a finished
// tile.
PlaneEncoder::PlaneEncoder(VxlWriterFacade* facade, std::int32_t write, std::int32_t done)
    : writer(facade), tileState(done), writeState(write), doneState(done), work(1, 8, 0) {}

PlaneEncoder::~PlaneEncoder() {
  DeleteStreams();
  work.Free();
}

std::uint32_t PlaneEncoder::TileCount() const {
  const std::uint32_t n = grid.TileCount();
  // An empty grid still yields one tile: TileRect(0) then returns the empty rect, and BeginTile
  // sends that tile straight to the write state.
  return n == 0 ? 1 : n;
}

void PlaneEncoder::SetRect(const Rect& r) {
  rect = r;
  grid.SetRect(r);
}

void PlaneEncoder::SetFormat(std::int32_t pixelFormat, std::uint16_t extras, std::int32_t table) {
  format = pixelFormat;
  const std::int32_t c = WorkingColourChannels(pixelFormat);
  // A format code that names no format keeps the previous colour count. The plane count is checked
  // against kMaxChannels only later, in AllocateWorkStore.
  if (c >= 0) colourChannels = static_cast<std::uint16_t>(c);
  extraChannels = extras;
  planeCount = static_cast<std::uint16_t>(colourChannels + extraChannels);
  colourTable = table;
}

void PlaneEncoder::Free() {
  work.Free();
  border = nullptr;
}

int PlaneEncoder::AllocateWorkStore(std::int16_t depth) {
  if (planeCount == 0 || planeCount > kMaxChannels) return 1;
  const Rect first = grid.FirstTileSize();
  // Later tiles are never larger than the first, so their padded areas fit in this store. For
  // example, a 100 x 37 image needs 104 x 40 = 4160 pixels.
  const std::int64_t pixels = std::int64_t{PaddedExtent(first.Width())} * PaddedExtent(first.Height());
  work.Free();
  work.SetChannelCount(planeCount);
  work.SetDepth(depth);
  work.Resize(static_cast<std::int32_t>(pixels));
  return work.Allocate();
}

void PlaneEncoder::LayWorkRegion() {
  const std::int32_t pw = static_cast<std::int32_t>(paddedWidth);
  const std::int32_t ph = static_cast<std::int32_t>(paddedHeight);
  workRegion.Set(Rect(0, 0, ph, pw), &work, pw * work.pixelStep, ph, planeCount, IdentityChannelList, 0);
}

PixelRegion PlaneEncoder::WorkColour() const {
  PixelRegion r = workRegion;
  r.channelCount = colourChannels;
  return r;
}

PixelRegion PlaneEncoder::WorkExtras() const {
  PixelRegion r;
  r.SelectChannels(workRegion, extraChannels, IdentityChannelList + colourChannels);
  return r;
}

int PlaneEncoder::BeginTile(std::uint32_t n) {
  tileIndex = n;
  tileRect = grid.TileRect(n);
  paddedWidth = PaddedExtent(tileRect.Width());
  paddedHeight = PaddedExtent(tileRect.Height());
  padding = static_cast<std::uint32_t>(tileRect.Width()) != paddedWidth ||
            static_cast<std::uint32_t>(tileRect.Height()) != paddedHeight;
  if (tileRect.IsEmpty()) {
    tileState = writeState;  // its empty planes are made there
    return 0;
  }
  LayWorkRegion();
  // State 0 is each subclass's kWaitPixels; FeedPixels moves it to 1, the first working stage.
  tileState = 0;
  return 0;
}

void PlaneEncoder::FeedPixels(const PixelRegion& colourPixels, const PixelRegion& extraPixels) {
  if (tileState != 0) return;
  colour = colourPixels;
  extra = extraPixels;
  tileState = 1;
}

void PlaneEncoder::DeleteStreams() {
  for (ByteStream*& s : streams) {
    delete s;
    s = nullptr;
  }
}

int PlaneEncoder::NewPlaneStreams() {
  // Streams left by an earlier failed attempt are deleted here, and a partial allocation is undone
  // before returning 1.
  DeleteStreams();
  for (std::uint16_t p = 0; p < planeCount; ++p) {
    streams[p] = new (std::nothrow) GrowableMemoryStream();
    if (streams[p] == nullptr) {
      DeleteStreams();
      return 1;
    }
  }
  return 0;
}

void PlaneEncoder::TakePassTables(const PlaneCodec& codec) {
  for (std::uint16_t p = 0; p < planeCount; ++p) {
    passCounts[p] = codec.passCount[p];
    for (std::uint32_t j = 0; j < kMaxPasses; ++j) passBytes[p][j] = codec.passBytes[p][j];
  }
}

int PlaneEncoder::WriteTile(std::uint16_t method) {
  if (tileRect.IsEmpty()) {
    if (int status = NewPlaneStreams()) return status;
    for (std::uint32_t& n : passCounts) n = 0;
  }
  TileRecord record;
  record.rect = tileRect;
  record.paddedWidth = paddedWidth;
  record.paddedHeight = paddedHeight;
  record.planeCount = planeCount;
  record.method = method;
  if (int status = writer->SetTile(imageIndex, tileIndex, &record)) return status;
  const std::uint32_t* sizes[kMaxChannels];
  for (std::uint16_t p = 0; p < kMaxChannels; ++p) sizes[p] = passBytes[p];
  if (int status = writer->SetTilePlanes(imageIndex, tileIndex, streams, passCounts, sizes)) return status;
  // The pointers are cleared only after success, so DeleteStreams cannot delete what the writer
  // now holds. After a failure the streams stay here for the destructor or the next
  // NewPlaneStreams call.
  for (ByteStream*& s : streams) s = nullptr;  // the writer's now
  return 0;
}

}  // namespace ov
