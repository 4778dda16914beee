/*
 * Writes a HostDocument as PNG files: one file for the whole picture, or, for CMYK, Lab and
 * multichannel documents, one gray file per plane, named by ChannelPngName with a 1-based index.
 * DocumentPngNames fixes the list of files, and BeginOutputs begins one OutputFile for each name.
 * WriteDocumentPng then fills each file through a PngFileWriter, row by row, from one reused row
 * buffer, and PutAllInPlace names all the files together. Outputs must be begun in the order
 * DocumentPngNames gives, because output n receives plane n.
 */
#include "platform/host/DocumentPng.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/host/HostArguments.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/PngFileWriter.h"

namespace ov::host {

namespace {

bool OnePlanePerFile(const HostDocument& d) {
  return d.mode == kHostModeCmyk || d.mode == kHostModeLab || d.mode == kHostModeMultichannel;
}

}  // namespace

std::vector<std::string> DocumentPngNames(const std::string& path, const HostDocument& d) {
  // Modes that fit in one picture keep the path as given; a CMYK document with 5 planes gets names
  // for planes 1 to 5.
  if (!OnePlanePerFile(d)) return {path};
  std::vector<std::string> names;
  for (int p = 0; p < d.planes; ++p) names.push_back(ChannelPngName(path, p + 1));
  return names;
}

std::vector<std::string> OpenPngNames(const std::string& path, const SourceFacts& facts) {
  HostDocument d;
  if (facts.kind == SourceFacts::Kind::kVxl && facts.modeKey == format::kModeCmyk) d.mode = kHostModeCmyk;
  if (facts.kind == SourceFacts::Kind::kVxl && facts.modeKey == format::kModeLab) d.mode = kHostModeLab;
  if (facts.kind == SourceFacts::Kind::kVxl && facts.modeKey == format::kModeMultichannel) d.mode = kHostModeMultichannel;
  // A non-VXL source, or a VXL file in another mode, keeps HostDocument's default mode; the plane
  // count is that mode's colour planes plus the extra channels.
  d.planes = std::int16_t(ColourPlanes(d.mode) + facts.extraChannels);
  return DocumentPngNames(path, d);
}

int DocumentPngChannelsLeftOut(const HostDocument& d) {
  // A mode with 3 colour planes and 6 planes leaves out 6 - 3 - 1 = 2 channels; std::max keeps the
  // result at 0 when there are no extras.
  return OnePlanePerFile(d) ? 0 : std::max(0, d.planes - ColourPlanes(d.mode) - 1);
}

bool BeginOutputs(const std::vector<std::string>& names, std::vector<ov::OutputFile>* outputs, std::string* error) {
  outputs->clear();
  outputs->resize(names.size());
  for (std::size_t n = 0; n < names.size(); ++n)
    if (!(*outputs)[n].Begin(names[n], error)) {
      // Clearing on the first failure hands the caller no outputs at all.
      outputs->clear();
      return false;
    }
  return true;
}

bool WriteDocumentPng(std::vector<ov::OutputFile>& outputs, const HostDocument& d, std::string* error,
                      std::vector<std::string>* notes) {
  const bool planes = OnePlanePerFile(d);
  // In plane mode each file is one-channel gray.
  const int channels = planes ? 1 : ImageChannels(d);
  const double x = ResolutionPpi(d.horizontalResolution), y = ResolutionPpi(d.verticalResolution);
  std::vector<std::uint8_t> row;
  try {
    // The allocation may throw; the error is reported instead of propagating.
    row.resize(std::size_t(d.width) * std::size_t(channels));
  } catch (const std::bad_alloc&) {
    if (error) *error = "not enough memory to write " + (outputs.empty() ? std::string("the picture") : outputs[0].name());
    return false;
  }
  // Each file is written whole into its temporary file, and all take their names at the end,
  // or none does: half a result is no result.
  std::vector<OutputFile*> files;
  for (std::size_t n = 0; n < outputs.size(); ++n) {
    PngFileWriter writer;
    bool written = writer.Open(outputs[n], d.width, d.height, channels, x, y, error);
    for (std::int32_t r = 0; written && r < d.height; ++r) {
      if (planes) {
        // Takes byte n of each pixel, so output n holds plane n.
        for (std::int32_t c = 0; c < d.width; ++c) row[std::size_t(c)] = d.Pixel(c, r)[n];
      } else {
        ImageRowFromDocument(d, r, row.data());
      }
      written = writer.AddRow(row.data(), error);
    }
    if (!written || !writer.Finish(error)) {
      // Abandons every output, including files finished earlier in the loop, so that none takes
      // its name.
      for (OutputFile& output : outputs) output.Abandon();
      return false;
    }
    files.push_back(&outputs[n]);
  }
  return PutAllInPlace(files, error, notes);
}

bool WriteDocumentPng(const std::string& path, const HostDocument& d, std::string* error,
                      std::vector<std::string>* notes) {
  std::vector<OutputFile> outputs;
  // Short-circuits, so writing happens only when every output began.
  return BeginOutputs(DocumentPngNames(path, d), &outputs, error) && WriteDocumentPng(outputs, d, error, notes);
}

}  // namespace ov::host
