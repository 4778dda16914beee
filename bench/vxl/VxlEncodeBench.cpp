// Encoding through the codec's handle interface, as the format plug-in saves a picture:
// the whole image in one interleaved buffer, one call stepping it to the end, the file read
// out into memory. One CSV row per image (the sample images, then a 4000 x 3500 mosaic
// tiled from them): the lossless encode speed (best of --repeat runs) and file size, and
// the visually lossless file's size and PSNR (read back through the container reader and
// the plane codecs).
//
//   vxl_encode [--repeat n] [--pnm folder] [--no-mosaic] [images or folders]
//   vxl_encode --psnr a.pnm b.pnm      (PSNR of two PGM/PPM files of the same size)
//
// --pnm writes each image as PGM/PPM, for peers that read those formats.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/engine/EncoderInterface.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/support/VxlReadBack.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Image {
  std::string name;
  std::int32_t width = 0, height = 0, channels = 0;  // 1 gray or 3 RGB
  std::vector<std::uint8_t> samples;                  // interleaved, top row first
};

Image FromFile(const std::string& name, const ov::ImageFile& file) {
  Image image;
  image.name = name;
  image.width = file.width;
  image.height = file.height;
  image.channels = file.channels < 3 ? 1 : 3;
  for (std::int32_t y = 0; y < file.height; ++y)
    for (std::int32_t x = 0; x < file.width; ++x)
      for (std::int32_t c = 0; c < image.channels; ++c)
        image.samples.push_back(file.Row(y)[static_cast<std::size_t>(x) * file.channels + c]);
  return image;
}

// 4000 x 3500 RGB: the images side by side, row after row, repeated over the area.
Image Mosaic(const std::vector<Image>& parts) {
  Image m;
  m.name = "mosaic";
  m.width = 4000;
  m.height = 3500;
  m.channels = 3;
  m.samples.resize(static_cast<std::size_t>(m.width) * m.height * 3);
  std::int32_t x = 0, y = 0, rowHeight = 0;
  for (std::size_t k = 0; y < m.height; ++k) {
    const Image& p = parts[k % parts.size()];
    if (x >= m.width) {
      x = 0;
      y += rowHeight;
      rowHeight = 0;
      if (y >= m.height) break;
    }
    for (std::int32_t py = 0; py < p.height && y + py < m.height; ++py)
      for (std::int32_t px = 0; px < p.width && x + px < m.width; ++px)
        for (std::int32_t c = 0; c < 3; ++c)
          m.samples[(static_cast<std::size_t>(y + py) * m.width + x + px) * 3 + c] =
              p.samples[(static_cast<std::size_t>(py) * p.width + px) * p.channels + (p.channels == 3 ? c : 0)];
    x += p.width;
    rowHeight = std::max(rowHeight, p.height);
  }
  return m;
}

// The whole encode through the interface: 0 and the file, or the first failing code.
std::int32_t Encode(const Image& image, std::int32_t lossy, std::vector<std::uint8_t>* file) {
  std::int32_t handle = 0;
  if (std::int32_t r = VXLGOpenEncoder(&handle)) return r;
  std::int32_t r = 0;
  VXLGEncodeOutput output{};
  output.size = sizeof output;
  output.imageCount = 1;
  r = VXLGSetEncoderOutput(handle, &output);
  VXLGEncodeOptions options{};
  options.size = sizeof options;
  options.lossy = lossy;
  if (r == 0) r = VXLGSetEncoderOptions(handle, &options);
  VXLGEncodeImage add{};
  add.size = sizeof add;
  add.width = image.width;
  add.height = image.height;
  add.pixelFormat = image.channels == 3 ? 0x2100 : 0x210E;
  add.paletteIndex = -1;
  if (r == 0) r = VXLGAddImage(handle, &add);
  const void* buffers[1] = {image.samples.data()};
  const std::int32_t strides[1] = {image.width * image.channels};
  VXLGEncodeStepParams step{};
  step.size = sizeof step;
  step.buffers = buffers;
  step.strides = strides;
  step.stepMode = 2;
  while (r == 0 && step.percent != 100) r = VXLGEncodeStep(handle, &step);
  VXLGEncodeResult result{};
  result.size = sizeof result;
  if (r == 0) r = VXLGFinishEncode(handle, &result);
  if (r == 0) {
    file->assign(result.totalSize, 0);
    VXLGEncodedData data{};
    data.size = sizeof data;
    data.destination = file->data();
    r = VXLGReadEncoded(handle, &data);
  }
  VXLGCloseEncoder(handle);
  return r;
}

double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    squares += d * d;
  }
  return squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / squares);
}

// The file's samples interleaved as the image holds them.
bool ReadBackSamples(const std::vector<std::uint8_t>& file, const Image& image, std::vector<std::uint8_t>* out) {
  ov::testing::DecodedImage decoded;
  if (ov::testing::ReadBack(file, 0, &decoded) != 0 || decoded.channels.size() != std::size_t(image.channels)) return false;
  out->resize(image.samples.size());
  for (std::size_t i = 0; i < out->size(); ++i)
    (*out)[i] = static_cast<std::uint8_t>(decoded.channels[i % image.channels][i / image.channels]);
  return true;
}

bool WritePnm(const std::string& path, const Image& image) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P%d\n%d %d\n255\n", image.channels == 1 ? 5 : 6, image.width, image.height);
  std::fwrite(image.samples.data(), 1, image.samples.size(), f);
  return std::fclose(f) == 0;
}

// The next number of a PNM header, past white space and comment lines.
bool HeaderNumber(FILE* f, int* value) {
  int c = std::fgetc(f);
  while (c == '#' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
    if (c == '#')
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    c = std::fgetc(f);
  }
  if (c < '0' || c > '9') return false;
  *value = 0;
  while (c >= '0' && c <= '9' && *value < 1000000) {
    *value = *value * 10 + (c - '0');
    c = std::fgetc(f);
  }
  return true;  // the one white-space character after the number is consumed
}

bool ReadPnm(const std::string& path, Image* image) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int kind = 0, maxValue = 0;
  bool ok = std::fgetc(f) == 'P' && std::fscanf(f, "%1d", &kind) == 1 && (kind == 5 || kind == 6) &&
            HeaderNumber(f, &image->width) && HeaderNumber(f, &image->height) && HeaderNumber(f, &maxValue) &&
            maxValue == 255;
  if (ok) {
    image->channels = kind == 6 ? 3 : 1;
    image->samples.resize(static_cast<std::size_t>(image->width) * image->height * image->channels);
    ok = std::fread(image->samples.data(), 1, image->samples.size(), f) == image->samples.size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  bool mosaic = true;
  std::string pnmFolder;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--psnr" && i + 2 < argc) {
      Image a, b;
      if (!ReadPnm(argv[i + 1], &a) || !ReadPnm(argv[i + 2], &b) || a.samples.size() != b.samples.size()) {
        std::fprintf(stderr, "cannot compare %s and %s\n", argv[i + 1], argv[i + 2]);
        return 1;
      }
      std::printf("%.3f\n", Psnr(a.samples.data(), b.samples.data(), a.samples.size()));
      return 0;
    }
    if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--pnm" && i + 1 < argc) {
      pnmFolder = argv[++i];
    } else if (arg == "--no-mosaic") {
      mosaic = false;
    } else {
      inputs.push_back(arg);
    }
  }
  std::vector<Image> images;
  for (const std::string& path : ov::ListImageFiles(inputs, OV_TESTIMAGES_DIR)) {
    ov::ImageFile file;
    std::string error;
    if (!ov::ReadImageFile(path, &file, &error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    images.push_back(FromFile(ov::ImageName(path), file));
  }
  if (mosaic && !images.empty()) images.push_back(Mosaic(images));

  std::printf("image,width,height,channels,encode_mpx_s,lossless_bytes,lossy_bytes,lossy_psnr\n");
  for (const Image& image : images) {
    if (!pnmFolder.empty()) WritePnm(pnmFolder + "/" + image.name + (image.channels == 1 ? ".pgm" : ".ppm"), image);
    std::vector<std::uint8_t> lossless, lossy, shown;
    double best = 1e30;
    for (int k = 0; k < repeat; ++k) {
      const auto start = Clock::now();
      if (Encode(image, 0, &lossless) != 0) {
        std::fprintf(stderr, "%s: encoding failed\n", image.name.c_str());
        return 1;
      }
      best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (Encode(image, 1, &lossy) != 0 || !ReadBackSamples(lossy, image, &shown)) {
      std::fprintf(stderr, "%s: the visually lossless file failed\n", image.name.c_str());
      return 1;
    }
    std::printf("%s,%d,%d,%d,%.3f,%zu,%zu,%.3f\n", image.name.c_str(), image.width, image.height, image.channels,
                double(image.width) * image.height / 1e6 / best, lossless.size(), lossy.size(),
                Psnr(image.samples.data(), shown.data(), shown.size()));
    std::fflush(stdout);
  }
  return 0;
}
