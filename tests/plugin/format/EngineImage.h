// Test helper: the codec engine's decoder opened on bytes in memory with the first image's
// information read, for tests that check what the plug-in wrote or handed over against the
// engine itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/engine/DecoderInterface.h"

namespace ov::testing {

// *handle is the decoder (0 when none could be opened; the caller closes any other), *image
// image 0's information; false when the bytes cannot be read that far.
inline bool OpenEngineImage(const void* data, std::size_t size, std::int32_t* handle, VXLGImageInfo* image) {
  *image = VXLGImageInfo{};
  image->size = sizeof *image;
  if (VXLGOpenDecoder(handle) != 0) {
    *handle = 0;
    return false;
  }
  VXLGInputParams input{};
  input.size = sizeof input;
  input.byteCount = std::uint32_t(size);
  input.data = data;
  VXLGFileInfo file{};
  file.size = sizeof file;
  // The engine knows the file's images once it has been asked for the file's information.
  return VXLGSetDecoderInput(*handle, &input) == 0 && VXLGGetFileInfo(*handle, &file) == 0 &&
         VXLGGetImageInfo(*handle, image) == 0;
}

}  // namespace ov::testing
