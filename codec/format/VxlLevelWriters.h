// The writer nodes of each level: file, image list ('I'), image ('F' / 'f'), tile ('P',
// 'p', 'q') and plane ('S'). A node whose header would say nothing beyond its only
// child's is left out, and that child then carries the header information.
#pragma once

#include "codec/format/EngineRecords.h"
#include "codec/format/VxlNodeWriter.h"

namespace ov {

class VxlPlaneWriter : public VxlNodeWriter {
 public:
  ~VxlPlaneWriter() override;
  int Layer0Size(std::uint32_t* out) override { return HeaderSize(out); }
  int ChildrenSize(std::uint64_t* out) override;
  int Flatten() override;
  int WriteHeader(ByteStream& sink) override;
  int WriteTo(ByteStream& sink) override;
  VxlNodeWriter* NewChild() override { return nullptr; }

  // Takes the coded stream and its pass sizes (the layers of the plane).
  void SetData(ByteStream* stream, std::uint32_t passes, std::uint32_t* sizes, bool isMerged);

  ByteStream* data = nullptr;  // owned
  std::int32_t merged = 0;     // written with an 'S' header
  const ImageFormat* imageFormat = nullptr;
  std::int32_t paletteIndex = -1;
  const TileRecord* tile = nullptr;
};

class VxlTileWriter : public VxlNodeWriter {
 public:
  int Layer0Size(std::uint32_t* out) override;
  int WriteHeader(ByteStream& sink) override;
  VxlNodeWriter* NewChild() override { return new (std::nothrow) VxlPlaneWriter(); }
  VxlPlaneWriter& Plane(std::uint32_t i) { return *static_cast<VxlPlaneWriter*>(children[i]); }

  TileRecord record;
  std::int32_t fullHeader = 0;  // the only tile of the only image: 'P'
  std::uint32_t nominalWidth = 0, nominalHeight = 0;
  const ImageFormat* imageFormat = nullptr;
  std::int32_t paletteIndex = -1;
  bool planesSet = false;
};

class VxlImageWriter : public VxlNodeWriter {
 public:
  int Layer0Size(std::uint32_t* out) override { return Layer0WithChildren(out); }
  int WriteHeader(ByteStream& sink) override;
  VxlNodeWriter* NewChild() override { return new (std::nothrow) VxlTileWriter(); }
  VxlTileWriter& Tile(std::uint32_t i) { return *static_cast<VxlTileWriter*>(children[i]); }
  // The first tile's size when it is unpadded, else none: every tile learns it.
  void SetNominalTileSize();

  ImageInfoRecord info;
  ImageFormat ownedFormat;  // the copy that owns its extra data; this one is written
  std::int32_t singleImage = 0;
  std::uint32_t nominalTileWidth = 0, nominalTileHeight = 0;
  bool infoSet = false;
};

class VxlImageListWriter : public VxlNodeWriter {
 public:
  int Layer0Size(std::uint32_t* out) override { return Layer0WithChildren(out); }
  int WriteHeader(ByteStream& sink) override;
  VxlNodeWriter* NewChild() override { return new (std::nothrow) VxlImageWriter(); }
  VxlImageWriter& Image(std::uint32_t i) { return *static_cast<VxlImageWriter*>(children[i]); }

  FileInfoRecord info;
};

}  // namespace ov
