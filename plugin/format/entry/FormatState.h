// The state of one host operation (a read, or options, estimate and write), kept between its
// calls in a movable handle whose address is the host's data word. Copied into the format
// object at the start of each call and back at its end, so it holds plain values only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/hostapi/HostApi.h"
#include "plugin/format/codec/VXLGUtil.h"
#include "plugin/format/fif/FIFUtil.h"
#include "plugin/format/scripting/ReadRequest.h"

namespace ov::format {

class MemoryBlock;

enum FileKind : std::int32_t { kNativeFile = 0, kFifFile = 1 };

struct FormatState {
  MemoryBlock* fileBlock;     // the whole file's bytes while reading
  MemoryBlock* imageBlock;    // a decoded image held for the host between read start and continue
  MemoryBlock* paletteBlock;  // the palette of an indexed read
  void* fileData;
  void* imageData;
  void* paletteData;
  std::int32_t fileLength;
  HostHandle imageResources;  // the file's image resources, until handed to the host
  std::int32_t imageResourcesSize;
  std::int32_t bytesPerPixel;  // of the image in imageBlock
  HostHandle iccProfile;       // the file's colour profile, until handed to the host
  std::int32_t iccProfileSize;
  std::int32_t fileKind;  // FileKind
  // The FIF road keeps its header probe's result after this point.
  VXLGProbeResult nativeProbe;
  FIFProbeResult fifProbe;
  std::int32_t rowBytes;  // of the image in imageBlock
  // The read roads keep the request and what the file holds after this point.
  ReadRequest request;
  SourceInfo source;
  HostFourCC encodeMethod;     // lossless or visually lossless
  std::int32_t saveDialogWord;  // handed to the save dialog with the encode method
};
static_assert(std::is_trivially_copyable_v<FormatState>, "the state is copied to and from the host's handle");

}  // namespace ov::format
