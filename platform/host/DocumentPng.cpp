#include "platform/host/DocumentPng.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/host/HostArguments.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/imagefile/PngFileWriter.h"

namespace ov::host {

namespace {

bool OnePlanePerFile(const HostDocument& d) {
  return d.mode == kHostModeCmyk || d.mode == kHostModeLab || d.mode == kHostModeMultichannel;
}

}  // namespace

std::vector<std::string> DocumentPngNames(const std::string& path, const HostDocument& d) {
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
  d.planes = std::int16_t(ColourPlanes(d.mode) + facts.extraChannels);
  return DocumentPngNames(path, d);
}

int DocumentPngChannelsLeftOut(const HostDocument& d) {
  return OnePlanePerFile(d) ? 0 : std::max(0, d.planes - ColourPlanes(d.mode) - 1);
}

bool WriteDocumentPng(const std::string& path, const HostDocument& d, std::string* error,
                      std::vector<std::string>* notes) {
  const std::vector<std::string> names = DocumentPngNames(path, d);
  const bool planes = OnePlanePerFile(d);
  const int channels = planes ? 1 : ImageChannels(d);
  const double x = ResolutionPpi(d.horizontalResolution), y = ResolutionPpi(d.verticalResolution);
  std::vector<std::uint8_t> row;
  try {
    row.resize(std::size_t(d.width) * std::size_t(channels));
  } catch (const std::bad_alloc&) {
    if (error) *error = "not enough memory to write " + path;
    return false;
  }
  // Each file is written whole under a temporary name beside the file it replaces (where a
  // link under the name leads), and all take their names at the end, or none does.
  std::vector<std::string> temporaries;
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::string target = OutputTarget(names[n]);
    PngFileWriter writer;
    bool written = writer.OpenBeside(target, d.width, d.height, channels, x, y, error);
    for (std::int32_t r = 0; written && r < d.height; ++r) {
      if (planes) {
        for (std::int32_t c = 0; c < d.width; ++c) row[std::size_t(c)] = d.Pixel(c, r)[n];
      } else {
        ImageRowFromDocument(d, r, row.data());
      }
      written = writer.AddRow(row.data(), error);
    }
    if (!written || !writer.Finish(error)) {
      // The channels written before go too: half a result is no result.
      TellAs(writer.file().empty() ? target : writer.file(), names[n], error);
      for (const std::string& t : temporaries) RemoveFile(t);
      return false;
    }
    temporaries.push_back(writer.file());
  }
  std::vector<std::string> left;
  const bool placed = PutAllInPlace(temporaries, names, error, &left);
  if (notes) notes->insert(notes->end(), left.begin(), left.end());
  return placed;
}

}  // namespace ov::host
