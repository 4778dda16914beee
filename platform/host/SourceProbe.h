// What the stand-in host learns of a file before it asks a plug-in to open it: its kind, its
// stored size, its own mode and whether all of it is there. The host uses it to refuse a
// request the file cannot meet and to say what a request will become, before any reading.
// Free of Windows calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin/format/codec/ModeKeys.h"

namespace ov::host {

struct SourceFacts {
  enum class Kind { kUnknown, kVxl, kFif } kind = Kind::kUnknown;
  std::int32_t width = 0, height = 0;   // the stored image
  format::ModeKey modeKey = 0;           // the file's own mode (RGB for FIF)
  std::int32_t extraChannels = 0;        // a VXL image's, besides its colour
  // A VXL image's stored layout (the codec's), also when no mode reads it; -1 unknown.
  std::int32_t storedLayout = -1;
  std::uint64_t fileBytes = 0;           // what the file holds
  std::uint64_t declaredBytes = 0;       // what the file's header says it holds; 0 unknown
  bool incomplete = false;               // a file that ends before its declared size
  // A FIF stream's levels (coarsest first) and how many of them are whole in the file.
  std::uint32_t levels = 0, levelsPresent = 0;
  // What a file that is neither VXL nor FIF begins as: "VXL" or "FIF" for one whose header
  // cannot be read, "PNG", "JPEG", "GIF", "BMP", "TIFF"; empty when nothing is known.
  std::string begins;
};

// Facts from a file's bytes: kUnknown for anything neither VXL nor FIF, and for a VXL file
// no mode reads (the plug-in then says why it cannot read it).
SourceFacts ProbeSourceBytes(const std::uint8_t* data, std::size_t size);
// The same from a file; false with why when the file cannot be read.
bool ProbeSourceFile(const std::string& path, SourceFacts* facts, std::string* error);

}  // namespace ov::host
