// The stand-in host's open document: an 8-bit image of interleaved planes with the host's
// mode, resolution, colour tables, image resources and colour profile, and its conversion
// from and to image files (PNG in and out, JPEG in).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostapi/HostApi.h"
#include "platform/imagefile/ImageFile.h"

namespace ov::host {

struct HostDocument {
  std::int16_t mode = kHostModeRgb;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int16_t planes = 0;  // colour planes plus extra channels
  HostFixed horizontalResolution = 72 << 16;
  HostFixed verticalResolution = 72 << 16;
  std::vector<std::uint8_t> samples;  // planes interleaved, rows top first
  std::uint8_t red[256] = {}, green[256] = {}, blue[256] = {};  // indexed documents
  std::vector<std::uint8_t> imageResources;
  std::vector<std::uint8_t> iccProfile;

  std::size_t RowBytes() const { return std::size_t(width) * planes; }
  std::uint8_t* Pixel(std::int32_t x, std::int32_t y) { return samples.data() + y * RowBytes() + std::size_t(x) * planes; }
  const std::uint8_t* Pixel(std::int32_t x, std::int32_t y) const {
    return samples.data() + y * RowBytes() + std::size_t(x) * planes;
  }
};

// Whether the records can carry the document's sides (see kHostMaxImageSide): a larger one
// would reach the plug-in cut to other sides.
bool FitsRecords(const HostDocument& document);

// Colour planes of a mode (0 for multichannel, whose planes are all extra).
int ColourPlanes(std::int16_t mode);

// A gray image becomes a grayscale document, an RGB image an RGB one; alpha becomes an extra
// channel; the image's resolution is kept (72 pixels per inch when it states none).
HostDocument DocumentFromImage(const ov::ImageFile& image);
// The document as an export takes it: a gray document becomes RGB with R = G = B; RGB
// stays as it is (its extra channels kept).
HostDocument RgbDocument(const HostDocument& document);
// The document as an image to look at: gray, indexed through its tables, RGB, CMYK and Lab
// converted to RGB, duotone and multichannel from their first plane; the first extra channel
// of a gray, duotone, indexed or RGB document as alpha; its resolution.
ov::ImageFile ImageFromDocument(const HostDocument& document);
// The channels of that image, and one row of it (width times channels samples): for writing
// a picture row by row without a second copy of the document.
int ImageChannels(const HostDocument& document);
void ImageRowFromDocument(const HostDocument& document, std::int32_t y, std::uint8_t* row);

// Pixels per inch of a 16.16 resolution and back (0 for none).
double ResolutionPpi(HostFixed fixed);
HostFixed ResolutionFixed(double ppi);

// One colour to RGB as the host's colour services convert it; components hold 8-bit values
// (Lab's a and b with 128 as zero). False for a space the host does not convert.
bool ConvertToRgb(std::int16_t space, const std::int16_t* in, std::int16_t* out);

}  // namespace ov::host
