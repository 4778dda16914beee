/*
 * Reads PNG and JPEG files into ImageFile samples with stb_image, and writes an ImageFile as a PNG
 * through an OutputFile. The output name is checked when it is begun, and the file is put in place
 * only after every row and the finish succeed. Input is read whole after CheckInputFile, decoded
 * from memory, and narrowed to 8 bits where the file holds 16. The listing functions turn
 * arguments into image names: a folder the launcher listed keeps its entries and their reasons for
 * being skipped, any other folder is listed here, and other arguments pass on as named.
 */
#include "platform/imagefile/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/imagefile/PngFileWriter.h"
#include "platform/imagefile/PngResolution.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include "stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace ov {

namespace {

// stb's reasons in words a person reads.
std::string DecodeFailure(const std::string& path, const char* reason) {
  const std::string r = reason != nullptr ? reason : "";
  // "bad png sig" is tested here, before the general "bad" prefix below would count it as damage.
  if (r == "unknown image type" || r == "bad png sig" || r == "not PNG")
    return path + " is not a PNG or JPEG image";
  if (r == "outofdata" || r == "no IDAT" || r == "bad zlib header" || r.compare(0, 3, "bad") == 0 ||
      r.compare(0, 3, "no ") == 0 || r == "corrupt")
    return path + " is damaged or cut short: it cannot be read as a PNG or JPEG image (" + r + ")";
  if (r == "too large") return path + " is too large to read";
  if (r == "outofmem") return "not enough memory to read " + path;
  return path + " cannot be read as a PNG or JPEG image (" + (r.empty() ? std::string("unreadable") : r) + ")";
}

bool ReadBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  if (!CheckInputFile(path, error)) return false;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(FilePath(path), ec);
  // stb takes the length as an int.
  if (ec || size > 0x7FFFFFFFu) {
    if (error) *error = path + (ec ? ": cannot be read" : " is too large to read");
    return false;
  }
  std::FILE* f = OpenFile(path, "rb");
  if (f == nullptr) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  bytes->resize(std::size_t(size));
  // A read shorter than the size found fails the whole read rather than decoding a part.
  const bool read = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  std::fclose(f);
  if (!read && error) *error = path + ": cannot be read";
  return read;
}

}  // namespace

bool ReadImageFile(const std::string& path, ImageFile* image, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadBytes(path, &bytes, error)) return false;
  const int length = int(bytes.size());
  int w = 0, h = 0, n = 0;
  ImageFile read;
  if (stbi_is_16_bit_from_memory(bytes.data(), length)) {
    // A wanted channel count of 0 makes n the file's own count.
    stbi_us* wide = stbi_load_16_from_memory(bytes.data(), length, &w, &h, &n, 0);
    if (!wide) {
      if (error) *error = DecodeFailure(path, stbi_failure_reason());
      return false;
    }
    // Rounded to the nearest 8-bit level, so that 16-bit copies of 8-bit levels come back.
    const std::size_t count = std::size_t(w) * h * n;
    read.samples.resize(count);
    // A 16-bit copy of level 200 is 51400; 51400*255+32767 is 13139767, which divided by 65535
    // gives 200, and 65535 gives 255.
    for (std::size_t i = 0; i < count; ++i) read.samples[i] = std::uint8_t((std::uint32_t(wide[i]) * 255 + 32767) / 65535);
    stbi_image_free(wide);
    read.fileBits = 16;
  } else {
    stbi_uc* data = stbi_load_from_memory(bytes.data(), length, &w, &h, &n, 0);
    if (!data) {
      if (error) *error = DecodeFailure(path, stbi_failure_reason());
      return false;
    }
    read.samples.assign(data, data + std::size_t(w) * h * n);
    stbi_image_free(data);
  }
  read.width = w;
  read.height = h;
  read.channels = n;
  ReadPngResolution(bytes.data(), bytes.size(), &read.horizontalResolution, &read.verticalResolution);
  *image = std::move(read);
  return true;
}

bool WritePngFile(const std::string& path, const ImageFile& image, std::string* error) {
  // Refused before the picture is worked, and checked again where it takes its name.
  OutputFile output;
  // A refused name costs no encoding, and a failure at any later step returns before PutInPlace is
  // asked.
  if (!output.Begin(path, error)) return false;
  PngFileWriter writer;
  bool written = writer.Open(output, image.width, image.height, image.channels, image.horizontalResolution,
                             image.verticalResolution, error);
  for (std::int32_t y = 0; written && y < image.height; ++y) written = writer.AddRow(image.Row(y), error);
  if (!written || !writer.Finish(error)) return false;
  return PutInPlace(output, error);
}

// The name of a listed entry: all after its folder (on Windows "a:b.png" is no drive and file).
static std::string LastPart(const std::filesystem::path& p) {
  const std::string name = FileText(p);
#ifdef _WIN32
  // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
  // kept.
  return name.substr(name.find_last_of("/\\") + 1);
#else
  return name.substr(name.find_last_of('/') + 1);
#endif
}

static bool IsImageName(const std::filesystem::path& p) {
  std::string ext = FileText(p.extension());
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

std::vector<std::string> ListImageFiles(const std::vector<std::string>& args, const std::string& defaultFolder) {
  std::vector<std::string> named = args.empty() ? std::vector<std::string>{defaultFolder} : args;
  std::vector<std::string> files;
  for (const std::string& arg : named) {
    std::error_code ec;
    if (std::filesystem::is_directory(FilePath(arg), ec)) {
      // Every entry named as an image but a folder, named in the folder as it was named: one
      // that cannot be read is told where it is read.
      std::vector<std::string> found;
      // A separator is added only where the argument has none at its end, so "shots" and "shots/"
      // both give "shots/a.png".
      const std::string folder = arg.empty() || arg.back() == '/' || arg.back() == '\\' ? arg : arg + "/";
      for (const auto& entry : std::filesystem::directory_iterator(FilePath(arg), ec))
        if (IsImageName(entry.path()) && !entry.is_directory(ec)) found.push_back(folder + LastPart(entry.path()));
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(arg);
    }
  }
  return files;
}

bool NamedAsImage(const std::string& name) {
  std::size_t end = name.size();
  while (end > 0 && (name[end - 1] == '.' || name[end - 1] == ' ')) --end;
  std::string lower = name.substr(0, end);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* ext : {".png", ".jpg", ".jpeg"}) {
    const std::size_t n = std::strlen(ext);
    if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return true;
  }
  return false;
}

std::vector<ListedImage> ListImages(const std::vector<std::string>& args) {
  std::vector<ListedImage> images;
  for (const std::string& arg : args) {
    const std::vector<FolderEntry>* listed = FolderListing(arg);
    if (listed == nullptr) {
      // A folder the launcher did not list is listed here, or passed on as a file name, with
      // nothing skipped.
      for (const std::string& path : ListImageFiles({arg}, "")) images.push_back({path, ""});
      continue;
    }
    // Only "/" ends a folder here, since listings are keyed by names of the system underneath.
    const std::string folder = arg.empty() || arg.back() == '/' ? arg : arg + "/";
    // Entries keep the launcher's order and its reason for skipping one, with no sorting or
    // extension filter.
    for (const FolderEntry& entry : *listed) images.push_back({folder + entry.name, entry.skipped});
  }
  return images;
}

// The last part without its extension: "shots/c.png" gives "c".
std::string ImageName(const std::string& path) { return FileText(FilePath(path).stem()); }

}  // namespace ov
