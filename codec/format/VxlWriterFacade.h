// The codec engine's door to the container writer: it takes the encoder's records and
// coded planes, then hands the finished file out in pieces.
#pragma once

#include "codec/format/VxlFileWriter.h"

namespace ov {

class VxlWriterFacade : public LibraryAllocated {
 public:
  VxlWriterFacade() = default;
  ~VxlWriterFacade() { Release(); }
  VxlWriterFacade(const VxlWriterFacade&) = delete;
  VxlWriterFacade& operator=(const VxlWriterFacade&) = delete;

  int CreateWriter();
  int BeginFile(const FileInfoRecord* info);
  int SetImage(std::uint32_t image, const ImageInfoRecord* info);
  int KeepImages(std::uint32_t count);
  int SetTile(std::uint32_t image, std::uint32_t tile, const TileRecord* record);
  int SetTilePlanes(std::uint32_t image, std::uint32_t tile, ByteStream* const* streams,
                    const std::uint32_t* passCounts, const std::uint32_t* const* passSizes);
  int AddPalettes(std::uint32_t count, Palette* palettes);
  int AddKeyedRecord(std::int32_t image, std::uint32_t key, ByteStream* stream);
  int SetProgressTable(PointList* list);
  int GetTotalSize(std::uint32_t* out);
  int GetLayerCount(std::uint32_t* out);
  float GetLayerFraction(std::uint32_t layer);
  // Copies the next min(*length, bytes not yet handed out) bytes of the file into sink
  // from its start; *length tells how many. 0 bytes once everything was handed out.
  int GetOutput(ByteStream& sink, std::uint32_t* length);
  void Release();

  VxlFileWriter* writer = nullptr;  // owned
  std::uint32_t readOut = 0;
};

}  // namespace ov
