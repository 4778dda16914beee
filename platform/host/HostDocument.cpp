/*
 * Converts between host documents and ov::ImageFile pictures. DocumentFromImage takes a picture as
 * a grayscale or RGB document, and RgbDocument widens gray to RGB while keeping the extra planes.
 * ImageFromDocument goes the other way row by row through ImageRowFromDocument, which turns each
 * pixel of any mode into gray or RGB plus at most one extra channel, using ConvertToRgb.
 * Resolutions move between pixels per inch and 16.16 fixed point.
 */
#include "platform/host/HostDocument.h"

#include <algorithm>
#include <cmath>

namespace ov::host {

namespace {

// Clamps to 0..255 before rounding, so the cast cannot wrap: 300.2 gives 255 and -4 gives 0.
std::uint8_t Clamp255(double v) { return std::uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); }

// CIE Lab (D50) to sRGB through XYZ, with a Bradford adaptation to D65.
void LabToRgb(double L, double a, double b, double* rgb) {
  const double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
  // Inverts the Lab companding: above 6/29 the value is cubed, below it a linear segment is used.
  auto inverse = [](double t) { return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0); };
  // Scales by the D50 white. For example, L 100 with a and b at 0 gives the D50 white, which maps
  // to roughly 255 in each channel.
  const double X50 = 0.9642 * inverse(fx), Y50 = 1.0 * inverse(fy), Z50 = 0.8251 * inverse(fz);
  const double X = 0.9555766 * X50 - 0.0230393 * Y50 + 0.0631636 * Z50;
  const double Y = -0.0282895 * X50 + 1.0099416 * Y50 + 0.0210077 * Z50;
  const double Z = 0.0122982 * X50 - 0.0204830 * Y50 + 1.3299098 * Z50;
  const double lin[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                         0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
  for (int c = 0; c < 3; ++c) {
    // Linear values are clipped to 0..1 before the sRGB curve, so colours outside the gamut are
    // clipped per channel.
    const double v = std::min(1.0, std::max(0.0, lin[c]));
    rgb[c] = 255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
  }
}

}  // namespace

bool FitsRecords(const HostDocument& d) {
  // Negative sides, or sides above kHostMaxImageSide, do not fit.
  return d.width >= 0 && d.height >= 0 && d.width <= kHostMaxImageSide && d.height <= kHostMaxImageSide;
}

// Multichannel reserves no plane for colour, so all its planes count as extra; every other mode
// not listed here, such as grayscale or indexed, has one colour plane.
int ColourPlanes(std::int16_t mode) {
  switch (mode) {
    case kHostModeRgb:
    case kHostModeLab:
      return 3;
    case kHostModeCmyk:
      return 4;
    case kHostModeMultichannel:
      return 0;
    default:
      return 1;
  }
}

// Reads up to four input values and writes three; an unknown space returns false and leaves out
// untouched.
bool ConvertToRgb(std::int16_t space, const std::int16_t* in, std::int16_t* out) {
  switch (space) {
    case kHostSpaceRgb:
      std::copy(in, in + 3, out);
      return true;
    case kHostSpaceGray:
      out[0] = out[1] = out[2] = in[0];
      return true;
    case kHostSpaceCmyk:
      // Samples store ink as 255 - amount, as an 8-bit CMYK image does.
      for (int c = 0; c < 3; ++c) out[c] = std::int16_t(in[c] * in[3] / 255);
      return true;
    case kHostSpaceLab: {
      double rgb[3];
      // The L byte 0..255 maps to 0..100, and a and b are centred on 128, so {255, 128, 128} is L
      // 100, a 0, b 0.
      LabToRgb(in[0] * 100.0 / 255.0, in[1] - 128.0, in[2] - 128.0, rgb);
      for (int c = 0; c < 3; ++c) out[c] = Clamp255(rgb[c]);
      return true;
    }
    default:
      return false;
  }
}

double ResolutionPpi(HostFixed fixed) { return fixed / 65536.0; }

HostFixed ResolutionFixed(double ppi) {
  // 72 ppi becomes 4718592. Values outside the open range 0 to 32768 give 0.
  return ppi > 0 && ppi < 32768 ? HostFixed(std::lround(ppi * 65536.0)) : HostFixed(0);
}

HostDocument DocumentFromImage(const ov::ImageFile& image) {
  HostDocument d;
  // One or two channels (gray, or gray with alpha) become grayscale and anything more becomes RGB.
  // planes takes the channel count, so alpha stays as an extra plane.
  d.mode = image.channels <= 2 ? kHostModeGrayscale : kHostModeRgb;
  d.width = image.width;
  d.height = image.height;
  d.planes = std::int16_t(image.channels);
  d.samples = image.samples;
  const HostFixed x = ResolutionFixed(image.horizontalResolution), y = ResolutionFixed(image.verticalResolution);
  // Resolutions are set only when both axes convert; otherwise the document's defaults remain.
  if (x > 0 && y > 0) {
    d.horizontalResolution = x;
    d.verticalResolution = y;
  }
  return d;
}

HostDocument RgbDocument(const HostDocument& d) {
  // Only a grayscale document with at least one plane is widened; any other document is returned
  // as given.
  if (d.mode != kHostModeGrayscale || d.planes < 1) return d;
  HostDocument rgb = d;
  rgb.mode = kHostModeRgb;
  // Gray with alpha, 2 planes, becomes 4 planes.
  rgb.planes = std::int16_t(d.planes + 2);
  rgb.samples.resize(std::size_t(d.width) * d.height * rgb.planes);
  for (std::int32_t y = 0; y < d.height; ++y) {
    for (std::int32_t x = 0; x < d.width; ++x) {
      const std::uint8_t* p = d.Pixel(x, y);
      std::uint8_t* q = rgb.Pixel(x, y);
      q[0] = q[1] = q[2] = p[0];
      // Extra planes are copied after the three colour planes, in their order.
      std::copy(p + 1, p + d.planes, q + 3);
    }
  }
  return rgb;
}

namespace {

bool GrayImage(const HostDocument& d) {
  return d.mode == kHostModeGrayscale || d.mode == kHostModeDuotone || d.mode == kHostModeMultichannel;
}
// Every document shown as one picture of its own colours keeps its first extra channel
// (an indexed one's too, beside the colours of its table).
bool AlphaImage(const HostDocument& d) {
  // A picture gets an extra channel only when it has more planes than its mode's colour planes:
  // RGB with 4 planes gets alpha, with 3 it does not. CMYK, Lab and multichannel never get one.
  return (d.mode == kHostModeGrayscale || d.mode == kHostModeDuotone || d.mode == kHostModeIndexed ||
          d.mode == kHostModeRgb) &&
         d.planes > ColourPlanes(d.mode);
}

}  // namespace

// Gray with 2 planes gives 2 channels, RGB with 4 gives 4, and CMYK with 5 gives 3.
int ImageChannels(const HostDocument& d) { return (GrayImage(d) ? 1 : 3) + (AlphaImage(d) ? 1 : 0); }

void ImageRowFromDocument(const HostDocument& d, std::int32_t y, std::uint8_t* row) {
  const int colour = ColourPlanes(d.mode);
  const bool gray = GrayImage(d), alpha = AlphaImage(d);
  const int channels = ImageChannels(d);
  // A document with no planes yields a row of zeros.
  if (d.planes <= 0) {
    std::fill(row, row + std::size_t(d.width) * channels, std::uint8_t(0));
    return;
  }
  for (std::int32_t x = 0; x < d.width; ++x) {
    const std::uint8_t* p = d.Pixel(x, y);
    std::uint8_t* q = row + std::size_t(x) * channels;
    std::int16_t in[4] = {p[0], 0, 0, 0};
    // Copies at most min(colour planes, 4, planes) values, so multichannel and the single-plane
    // modes take only p[0].
    for (int c = 1; c < std::min<int>({colour, 4, int(d.planes)}); ++c) in[c] = p[c];
    // Defaults to the gray of the first plane, which is used by gray modes and by colour modes
    // with too few planes.
    std::int16_t rgb[3] = {in[0], in[0], in[0]};
    if (d.mode == kHostModeIndexed) {
      // Indexed colour comes from the table entries at index p[0].
      rgb[0] = d.red[p[0]], rgb[1] = d.green[p[0]], rgb[2] = d.blue[p[0]];
    } else if (d.mode == kHostModeRgb && d.planes >= 3) {
      ConvertToRgb(kHostSpaceRgb, in, rgb);
    } else if (d.mode == kHostModeCmyk && d.planes >= 4) {
      ConvertToRgb(kHostSpaceCmyk, in, rgb);
    } else if (d.mode == kHostModeLab && d.planes >= 3) {
      ConvertToRgb(kHostSpaceLab, in, rgb);
    }
    if (gray) {
      q[0] = std::uint8_t(rgb[0]);
    } else {
      for (int c = 0; c < 3; ++c) q[c] = std::uint8_t(rgb[c]);
    }
    // The alpha comes from the plane at index colour, the first plane after the colour planes.
    if (alpha) q[channels - 1] = p[colour];
  }
}

ov::ImageFile ImageFromDocument(const HostDocument& d) {
  ov::ImageFile image;
  image.width = d.width;
  image.height = d.height;
  image.channels = ImageChannels(d);
  image.horizontalResolution = ResolutionPpi(d.horizontalResolution);
  image.verticalResolution = ResolutionPpi(d.verticalResolution);
  // Sized to width times height times channels before the rows fill it.
  image.samples.resize(std::size_t(d.width) * d.height * image.channels);
  for (std::int32_t y = 0; y < d.height; ++y) ImageRowFromDocument(d, y, image.Row(y));
  return image;
}

}  // namespace ov::host
