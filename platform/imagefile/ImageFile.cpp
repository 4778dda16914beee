#include "platform/imagefile/ImageFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include "stb_image.h"
#include "stb_image_write.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace ov {

bool ReadImageFile(const std::string& path, ImageFile* image, std::string* error) {
  int w = 0, h = 0, n = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 0);
  if (!data) {
    if (error) *error = path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable");
    return false;
  }
  image->width = w;
  image->height = h;
  image->channels = n;
  image->samples.assign(data, data + std::size_t(w) * h * n);
  stbi_image_free(data);
  return true;
}

bool WritePngFile(const std::string& path, const ImageFile& image, std::string* error) {
  if (!stbi_write_png(path.c_str(), image.width, image.height, image.channels, image.samples.data(),
                      image.width * image.channels)) {
    if (error) *error = path + ": cannot write";
    return false;
  }
  return true;
}

static bool IsImageName(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

std::vector<std::string> ListImageFiles(const std::vector<std::string>& args, const std::string& defaultFolder) {
  std::vector<std::string> named = args.empty() ? std::vector<std::string>{defaultFolder} : args;
  std::vector<std::string> files;
  for (const std::string& arg : named) {
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::string> found;
      for (const auto& entry : std::filesystem::directory_iterator(arg, ec))
        if (entry.is_regular_file() && IsImageName(entry.path())) found.push_back(entry.path().string());
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(arg);
    }
  }
  return files;
}

std::string ImageName(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace ov
