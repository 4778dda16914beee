// Whole images in files: PNG and JPEG in, PNG out, as 8-bit gray, gray+alpha, RGB or RGBA
// samples interleaved row by row, top row first, with the PNG's physical resolution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov {

struct ImageFile {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t channels = 0;  // 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA
  std::vector<std::uint8_t> samples;
  // Pixels per inch across and down; 0 when the file states none.
  double horizontalResolution = 0;
  double verticalResolution = 0;
  // Bits a sample in the file read: 16 for a 16-bit PNG, whose samples were rounded to 8 bits.
  std::int32_t fileBits = 8;

  std::uint8_t* Row(std::int32_t y) { return samples.data() + std::size_t(y) * width * channels; }
  const std::uint8_t* Row(std::int32_t y) const { return samples.data() + std::size_t(y) * width * channels; }
};

// False when the file cannot be read or decoded; error then says why in words, naming the file.
bool ReadImageFile(const std::string& path, ImageFile* image, std::string* error);
// Through PngFileWriter, beside the file it replaces, and put in place whole (see
// PutInPlace): a file there stays as it was when the write fails.
bool WritePngFile(const std::string& path, const ImageFile& image, std::string* error);

// The image files named by args: files as given, folders expanded to the entries named
// .png/.jpg/.jpeg that are not folders, in name order, each named in its folder as the folder
// was named. With no args, the files of defaultFolder.
std::vector<std::string> ListImageFiles(const std::vector<std::string>& args, const std::string& defaultFolder);

// The images a command reads from names that are images or folders of images (the demo's):
// each named in its folder as the folder was named, in name order, with why it is skipped
// when it is named as an image but cannot be read as one (empty: read it). A folder ./ovhost
// listed is taken by its entries' exact names as this system lists them (see FolderListing):
// every entry named as an image, trailing dots and spaces aside, is there, and one the host
// cannot be given or that is no file (a name that is not UTF-8, a link to no file, a folder, a
// named pipe) is skipped with its words. Another folder is listed as ListImageFiles lists it.
struct ListedImage {
  std::string path;
  std::string skipped;
};
std::vector<ListedImage> ListImages(const std::vector<std::string>& args);

// Whether an entry's name is an image's: it ends in .png, .jpg or .jpeg in any letter case,
// trailing dots and spaces aside (which Windows would drop).
bool NamedAsImage(const std::string& name);

// The file's name without folder and extension ("astronaut" for ".../astronaut.png").
std::string ImageName(const std::string& path);

}  // namespace ov
