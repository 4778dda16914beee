// The crop preview's pictures: the file decoded once, straight at the preview's size, its RGB
// copy, and the working buffer each paint tints. A native file is decoded at the fastest
// setting from no more than its header and the next 51,200 bytes, so that opening the dialog
// stays quick for large files. Windows only.
#pragma once

#include <cstdint>

#include "platform/hostapi/HostApi.h"
#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/scripting/ReadRequest.h"

namespace ov::format {

class MemoryBlock;

// Bytes of a native file past its header that the preview decodes from.
constexpr std::int32_t kPreviewDataBytes = 51200;

// The bytes of a native file the preview hands the decoder: the file's first
// min(file length, header length + 51,200).
std::int32_t NativePreviewLength(std::int32_t fileLength, std::uint32_t headerLength);

// The decode key and host image mode of a native preview for the source's mode key; false
// for a key the preview cannot show.
bool NativePreviewMode(ModeKey sourceKey, ModeKey* decodeKey, std::int32_t* imageMode);

struct Thumbnail {
  HostPixelMap decoded;  // as the decoder left it
  HostPixelMap colour;   // its RGB conversion, never changed once made
  HostPixelMap display;  // the colour map's copy over the working buffer, tinted on each paint
  MemoryBlock* decodedBlock;
  MemoryBlock* colourBlock;
  MemoryBlock* workingBlock;
};

// Decodes the source at width x height into the thumbnail's decoded map. Failures are
// reported and thrown; nothing made here remains then.
void DecodeThumbnail(const SourceInfo& source, std::int32_t width, std::int32_t height, Thumbnail* thumbnail);

// The decode, its RGB conversion and the working buffer. Failures are reported and thrown;
// the thumbnail is then empty.
void BuildThumbnail(const SourceInfo& source, std::int32_t width, std::int32_t height, Thumbnail* thumbnail);

// Copies the colour map's pixels into the working buffer; false when there is no picture.
bool RefreshWorkingBuffer(Thumbnail* thumbnail);

// Frees the three blocks and empties the maps; an empty thumbnail is allowed.
void FreeThumbnail(Thumbnail* thumbnail) noexcept;

}  // namespace ov::format
