// The reader of the image list: the 'I' header of a file with several images (their
// canvas, the sequence values that belong to the codec engine, the layer tables), or
// nothing when the file holds one image.
#pragma once

#include "codec/format/VxlImageReader.h"

namespace ov {

class VxlImageListReader : public VxlLevelReader {
 public:
  ~VxlImageListReader() override;
  int Open(ByteStream* source, std::uint32_t offset) override;
  int DataSize(std::uint32_t* out) override { return ChildrenDataSize(out, false); }
  void Reset() override;
  void GetFileInfo(FileInfoRecord* out) const { *out = info; }

  VxlImageReader image;
  FileInfoRecord info;
  std::uint32_t version = 0;
  std::uint32_t* perImageValues = nullptr;  // owned

 protected:
  VxlLevelReader* Child() override { return &image; }
  void PrepareChild(std::uint32_t index) override {
    image.perImageValue = perImageValues != nullptr ? perImageValues[index] : 0;
  }

 private:
  void FreeValues();
};

}  // namespace ov
