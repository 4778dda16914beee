/*
 * Builds a VXLG file as a tree of writer nodes. BeginFile makes the version chunk and the image
 * list, SetImage gives an image its tiles, and SetTile gives a tile its planes. SetTilePlanes or
 * SetPlaneData then hands each plane its coded stream and pass sizes. Palettes, keyed records and
 * the progress table become chunks of the file or image node. Each setter checks that its parent's
 * record was set, so calls go top-down, and GetOutput lays the tree out into one stream.
 */
#include "codec/format/VxlFileWriter.h"

#include "codec/format/ChunkTag.h"
#include "codec/format/CountingStream.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/PaletteChunk.h"
#include "codec/format/VarUInt.h"
#include "codec/format/VxlLayout.h"
#include "pixels/Palette.h"

namespace ov {
namespace {

// The writer's copy of a plane's pass sizes. They must fit the multiplexer's layers and
// account for the stream exactly, or bytes would be lost or invented: 4 otherwise.
int CopyPassSizes(const ByteStream* stream, std::uint32_t passCount, const std::uint32_t* passSizes,
                  std::uint32_t** out) {
  // Sizes are summed in 64 bits so that many large passes cannot wrap around to the stream's size.
  // For example, passes of 3 and 5 bytes fit only a stream of exactly 8 bytes.
  if (stream == nullptr || passCount > kMaxMuxLayers) return kFormatCorrupt;
  std::uint64_t sum = 0;
  for (std::uint32_t j = 0; j < passCount; ++j) sum += passSizes[j];
  if (sum != static_cast<std::uint64_t>(stream->size)) return kFormatCorrupt;
  // At least one element is requested, so a plane with no passes still gets an array of its own.
  auto* sizes = AllocateArray<std::uint32_t>(passCount > 0 ? passCount : 1);
  if (sizes == nullptr) return kFormatNoMemory;
  for (std::uint32_t j = 0; j < passCount; ++j) sizes[j] = passSizes[j];
  *out = sizes;
  return kFormatOk;
}

}  // namespace

int VxlFileWriter::Layer0Size(std::uint32_t* out) {
  CountingStream counter;
  if (int status = WriteChunkList(counter)) return status;
  VxlImageListWriter* list = ImageList();
  if (list == nullptr) return kFormatCorrupt;
  std::uint32_t below = 0;
  if (int status = list->Layer0Size(&below)) return status;
  // The length counts its own bytes: 1, 2 or 4 of them.
  std::uint64_t t = std::uint64_t{below} + static_cast<std::uint32_t>(counter.size) + 9;
  if (t >= 0x80) {
    t += 1;
    if (t >= 0x4000) t += 2;
  }
  if (t > kVarUIntMax) return kFormatCorrupt;
  *out = static_cast<std::uint32_t>(t);
  return kFormatOk;
}

int VxlFileWriter::WriteHeader(ByteStream& sink) {
  std::uint32_t layer0 = 0;
  // Measuring comes first, so a file too large to describe writes nothing.
  if (int status = Layer0Size(&layer0)) return status;
  std::uint32_t length = 8;
  sink.Write(kVxlgSignature, &length);
  WriteVarUInt(sink, layer0);
  if (sink.error) return sink.error;
  return WriteChunkList(sink);
}

int VxlFileWriter::BeginFile(const FileInfoRecord& info) {
  // A second BeginFile is refused; begun_ is set only after every step has succeeded.
  if (begun_) return kFormatCorrupt;
  if (info.imageCount == 0 || info.version > kVarUIntMax) return kFormatCorrupt;
  auto* payload = new (std::nothrow) MemoryStream();
  if (payload == nullptr) return kFormatNoMemory;
  // The payload is sized to the version's exact encoded length, and on failure it is deleted here
  // because no chunk has taken it.
  int status = payload->Allocate(static_cast<std::int32_t>(VarUIntSize(info.version)));
  if (status == kFormatOk) status = WriteVarUInt(*payload, info.version);
  if (status != kFormatOk) {
    delete payload;
    return status;
  }
  if ((status = AddChunk(ChunkVersion, payload))) return status;
  if ((status = CreateChildren(1))) return status;
  VxlImageListWriter* list = ImageList();
  list->info = info;
  if ((status = list->CreateChildren(info.imageCount))) return status;
  begun_ = true;
  return kFormatOk;
}

int VxlFileWriter::SetImage(std::uint32_t image, const ImageInfoRecord& info) {
  VxlImageListWriter* list = ImageList();
  if (list == nullptr || image >= list->childCount) return kFormatCorrupt;
  VxlImageWriter& node = list->Image(image);
  // An image's record is set once, before its tiles. Its format's extra data is copied into
  // ownedFormat so the caller's copy may go.
  if (node.infoSet || node.IsFlattened()) return kFormatCorrupt;
  const ImageFormat& f = info.format;
  if (f.model > kLastColorModel || f.extraCount > kMaxExtraChannels) return kFormatCorrupt;
  if (f.PlaneCount() == 0 || f.PlaneCount() > kMaxTilePlanes || info.tileCount == 0) return kFormatCorrupt;
  node.info.Assign(info);
  node.ownedFormat.Assign(info.format);
  if (int status = node.ownedFormat.OwnData()) return status;
  node.singleImage = list->childCount == 1 ? 1 : 0;
  if (int status = node.CreateChildren(info.tileCount)) return status;
  node.infoSet = true;
  return kFormatOk;
}

int VxlFileWriter::KeepImages(std::uint32_t count) {
  VxlImageListWriter* list = ImageList();
  if (list == nullptr || count == 0 || count > list->childCount || list->schedule != nullptr || flattened != nullptr)
    return kFormatCorrupt;
  // Dropped image nodes are deleted with everything given to them, and the list's count and record
  // shrink to match.
  for (std::uint32_t i = count; i < list->childCount; ++i) {
    delete list->children[i];
    list->children[i] = nullptr;
  }
  list->childCount = count;
  list->info.imageCount = count;
  return kFormatOk;
}

int VxlFileWriter::FindTile(std::uint32_t image, std::uint32_t tile, VxlImageWriter** imageNode,
                            VxlTileWriter** tileNode) {
  VxlImageListWriter* list = ImageList();
  if (list == nullptr || image >= list->childCount) return kFormatCorrupt;
  VxlImageWriter& node = list->Image(image);
  // A tile is reachable only after its image's record is set, and never once the image or the tile
  // is flattened.
  if (!node.infoSet || node.IsFlattened() || tile >= node.childCount) return kFormatCorrupt;
  *imageNode = &node;
  *tileNode = &node.Tile(tile);
  return (*tileNode)->IsFlattened() ? kFormatCorrupt : kFormatOk;
}

int VxlFileWriter::SetTile(std::uint32_t image, std::uint32_t tile, const TileRecord& record) {
  VxlImageWriter* imageNode = nullptr;
  VxlTileWriter* tileNode = nullptr;
  if (int status = FindTile(image, tile, &imageNode, &tileNode)) return status;
  const std::uint32_t w = record.rect.Width();
  const std::uint32_t h = record.rect.Height();
  // What the reader would refuse is not written.
  if (!IsPaddedSize(record.paddedWidth, w) || !IsPaddedSize(record.paddedHeight, h) || record.planeCount == 0 || record.planeCount > kMaxTilePlanes ||
      record.planeCount != imageNode->ownedFormat.PlaneCount() || tileNode->planesSet)
    return kFormatCorrupt;
  tileNode->record = record;
  // The full header is used only when the file is one image of one tile. The tile keeps a pointer
  // to its parent image's own format, not to the caller's.
  tileNode->fullHeader = imageNode->singleImage && imageNode->childCount == 1 ? 1 : 0;
  tileNode->imageFormat = &imageNode->ownedFormat;
  tileNode->paletteIndex = imageNode->info.paletteIndex;
  return tileNode->CreateChildren(record.planeCount);
}

int VxlFileWriter::SetTilePlanes(std::uint32_t image, std::uint32_t tile, ByteStream* const* streams,
                                 const std::uint32_t* passCounts, const std::uint32_t* const* passSizes) {
  VxlImageWriter* imageNode = nullptr;
  VxlTileWriter* tileNode = nullptr;
  if (int status = FindTile(image, tile, &imageNode, &tileNode)) return status;
  const std::uint32_t planes = tileNode->childCount;
  if (planes == 0 || tileNode->planesSet) return kFormatCorrupt;
  // Check and copy everything first, so that a failure takes no stream.
  std::uint32_t* sizes[kMaxTilePlanes] = {};
  int status = kFormatOk;
  for (std::uint32_t p = 0; p < planes && status == kFormatOk; ++p)
    status = CopyPassSizes(streams[p], passCounts[p], passSizes[p], &sizes[p]);
  if (status != kFormatOk) {
    for (std::uint32_t* s : sizes) Release(s);
    return status;
  }
  // merged is one flag for all planes: only a lone plane of a full-header tile is merged.
  const bool merged = tileNode->fullHeader && planes == 1;
  for (std::uint32_t p = 0; p < planes; ++p) tileNode->Plane(p).SetData(streams[p], passCounts[p], sizes[p], merged);
  tileNode->planesSet = true;
  return kFormatOk;
}

int VxlFileWriter::SetPlaneData(std::uint32_t image, std::uint32_t tile, std::uint32_t plane, ByteStream* stream,
                                std::uint32_t passCount, const std::uint32_t* passSizes) {
  VxlImageWriter* imageNode = nullptr;
  VxlTileWriter* tileNode = nullptr;
  if (int status = FindTile(image, tile, &imageNode, &tileNode)) return status;
  if (plane >= tileNode->childCount || tileNode->planesSet) return kFormatCorrupt;
  VxlPlaneWriter& node = tileNode->Plane(plane);
  // Each plane takes one stream. SetPlaneData never sets planesSet, so planes may be given one by
  // one.
  if (node.data != nullptr) return kFormatCorrupt;
  std::uint32_t* sizes = nullptr;
  if (int status = CopyPassSizes(stream, passCount, passSizes, &sizes)) return status;
  node.SetData(stream, passCount, sizes, tileNode->fullHeader && tileNode->childCount == 1);
  return kFormatOk;
}

int VxlFileWriter::AddKeyedRecord(std::int32_t image, std::uint32_t key, ByteStream* stream) {
  if (image == -1) return VxlNodeWriter::AddKeyedRecord(key, stream);
  VxlImageListWriter* list = ImageList();
  if (list == nullptr || image < 0 || static_cast<std::uint32_t>(image) >= list->childCount) {
    // On this failure the stream is deleted here, so it passes to the writer even when the image
    // index is wrong.
    delete stream;
    return kFormatCorrupt;
  }
  return list->Image(static_cast<std::uint32_t>(image)).AddKeyedRecord(key, stream);
}

int VxlFileWriter::AddPalettes(std::uint32_t count, Palette* palettes) {
  GrowableMemoryStream* payload = nullptr;
  const int status =
      count == 0 || palettes == nullptr
          ? kFormatCorrupt
          : WriteMeasuredPayload([&](ByteStream& sink) { return WritePalettes(count, palettes, sink); }, &payload);
  // The array is deleted in every case, even when count is 0 or writing fails.
  delete[] palettes;  // with every palette's entries and maps
  if (status != kFormatOk) return status;
  return AddChunk(ChunkPalettes, payload);
}

int VxlFileWriter::SetProgressTable(PointList* list) {
  if (list == nullptr) return kFormatCorrupt;
  GrowableMemoryStream* payload = nullptr;
  const int status = WriteMeasuredPayload([list](ByteStream& sink) { return WritePointList(*list, sink); }, &payload);
  list->Clear();
  delete list;
  if (status != kFormatOk) return status;
  return AddChunk(ChunkProgressTable, payload);
}

int VxlFileWriter::GetTotalSize(std::uint32_t* out) {
  std::uint64_t total = 0;
  if (int status = TotalSize(&total)) return status;
  if (int status = CheckStreamSize(total)) return status;
  *out = static_cast<std::uint32_t>(total);
  return kFormatOk;
}

VxlNodeWriter* VxlFileWriter::LayeredNode() {
  VxlNodeWriter* node = this;
  // The loop descends through nodes without layers as long as each has exactly one child; a fork
  // before any layered node gives null.
  while (node != nullptr && node->layerCount == 0) {
    if (node->childCount != 1) return nullptr;
    node = node->children[0];
  }
  return node;
}

int VxlFileWriter::GetLayerCount(std::uint32_t* out) {
  // Without a layered node, *out is left as it was and 0 is still returned.
  if (VxlNodeWriter* node = LayeredNode()) *out = node->layerCount;
  return kFormatOk;
}

float VxlFileWriter::GetLayerFraction(std::uint32_t layer) {
  VxlNodeWriter* node = LayeredNode();
  if (node == nullptr || node->layerSizes == nullptr) return 0.0f;
  // Layers below depth - 1 are left out of both sums. For example, depth 2 with sizes 10, 20, 30
  // and 40 gives a total of 90, and layer 2 gives 50 / 90. A layer below the start or past the
  // last gives 0.
  const std::uint32_t start = node->depth != 0 ? node->depth - 1u : 0u;
  std::uint64_t total = 0, part = 0;
  for (std::uint32_t k = start; k < node->layerCount; ++k) {
    total += node->layerSizes[k];
    if (k <= layer) part += node->layerSizes[k];
  }
  if (layer < start || layer >= node->layerCount) part = 0;
  return total == 0 ? 0.0f : static_cast<float>(static_cast<double>(part) / static_cast<double>(total));
}

int VxlFileWriter::GetOutput(ByteStream** out) {
  if (!begun_) return kFormatCorrupt;
  if (int status = Flatten()) return status;
  *out = flattened;
  return kFormatOk;
}

}  // namespace ov
