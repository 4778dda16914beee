#include "platform/host/DocumentPng.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/imagefile/PngFileWriter.h"

namespace ov::host {

namespace {

bool OnePlanePerFile(const HostDocument& d) {
  return d.mode == kHostModeCmyk || d.mode == kHostModeLab || d.mode == kHostModeMultichannel;
}

// The words name the file the user asked for, not the temporary one or where a link under
// its name leads.
void TellAs(const std::string& written, const std::string& name, std::string* error) {
  if (error == nullptr || written == name) return;
  for (std::size_t at = error->find(written); at != std::string::npos; at = error->find(written, at + name.size()))
    error->replace(at, written.size(), name);
}

}  // namespace

std::vector<std::string> DocumentPngNames(const std::string& path, const HostDocument& d) {
  if (!OnePlanePerFile(d)) return {path};
  const std::string stem =
      path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0 ? path.substr(0, path.size() - 4) : path;
  std::vector<std::string> names;
  for (int p = 0; p < d.planes; ++p) names.push_back(stem + "." + std::to_string(p + 1) + ".png");
  return names;
}

bool WriteDocumentPng(const std::string& path, const HostDocument& d, std::string* error) {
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
  // A folder under one of the names would refuse its rename after the others took theirs.
  for (const std::string& name : names) {
    std::error_code ec;
    if (std::filesystem::is_directory(FilePath(name), ec)) {
      if (error) *error = CannotCreateText(name, 0);
      return false;
    }
  }
  // Each file is written whole under a temporary name beside the file it replaces (where a
  // link under the name leads), and all take their names at the end, or none does.
  std::vector<std::string> targets, temporaries;
  for (std::size_t n = 0; n < names.size(); ++n) {
    targets.push_back(OutputTarget(names[n]));
    PngFileWriter writer;
    bool written = writer.OpenBeside(targets[n], d.width, d.height, channels, x, y, error);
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
      TellAs(writer.file().empty() ? targets[n] : writer.file(), names[n], error);
      for (const std::string& t : temporaries) RemoveFile(t);
      return false;
    }
    temporaries.push_back(writer.file());
  }
  if (PutAllInPlace(temporaries, targets, error)) return true;
  for (std::size_t n = 0; n < names.size(); ++n) TellAs(targets[n], names[n], error);
  return false;
}

}  // namespace ov::host
