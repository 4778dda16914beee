/*
 * Runs the compressor's exported calls end to end for the stream tests and builds the pictures,
 * decodes and measures that those tests check. Open configures a handle for both the one-call run
 * and the region-by-region run. Rows copies pixels into the row order the settings ask for. Every
 * output buffer is the reported bound followed by kGuard bytes of kGuardByte, and GuardIntact
 * checks them after the call. The keeping variant swaps in a decoder that copies each closed-loop
 * stream into g_kept before passing it to the library's decoder.
 */
#include "tests/compressor/FifFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compressor/Fxenc32.h"
#include "compressor/driver/ReferenceDecoder.h"
#include "platform/fxdec32/Fxdec32.h"
#include "platform/imagefile/ImageFile.h"

namespace ov::fxenc::testing {
namespace {

// A write past the bound changes at least one of these bytes, and GuardIntact then reports it.
constexpr std::uint32_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

// Checks every byte from `from` to the end; when `from` is at or past the end, nothing is checked
// and the result is true.
bool GuardIntact(const std::vector<std::uint8_t>& buffer, std::size_t from) {
  for (std::size_t i = from; i < buffer.size(); ++i)
    if (buffer[i] != kGuardByte) return false;
  return true;
}

// Each setter runs only while the status is still 0, so the status returned is that of the first
// call that failed.
std::int32_t Open(std::uint32_t width, std::uint32_t height, const RunSettings& s, std::int32_t* handle) {
  if (const std::int32_t status = OpenCompressor(handle, 0, 0, nullptr)) return status;
  std::int32_t status = SetInputFormat(*handle, 3, 2, 1, 4, s.bottomUp ? 1 : 0);
  if (!status) status = SetCompressionSpeed(*handle, s.speed);
  if (!status) status = SetFIFFormat(*handle, s.fifFormat);
  if (!status) status = SetSearchBoxDimensions(*handle, s.boxWidth, s.boxHeight);
  if (!status) status = SetImageResolution(*handle, width, height, 0, 0, 117, 0);
  return status;
}

// The rows of a rectangle, in the row order of the settings.
std::vector<std::uint8_t> Rows(const std::vector<std::uint8_t>& bgr, std::uint32_t width, std::uint32_t x,
                               std::uint32_t y, std::uint32_t w, std::uint32_t h, bool bottomUp) {
  std::vector<std::uint8_t> rows(std::size_t{w} * h * 3);
  for (std::uint32_t r = 0; r < h; ++r) {
    // For bottom-up settings the source rows go in reverse: with h = 4, source row 0 lands in
    // output row 3.
    const std::uint32_t to = bottomUp ? h - 1 - r : r;
    // The source is read at pixel (x, y + r) of a picture `width` pixels wide, three bytes a
    // pixel.
    std::memcpy(rows.data() + std::size_t{to} * w * 3, bgr.data() + (std::size_t{y + r} * width + x) * 3, std::size_t{w} * 3);
  }
  return rows;
}

}  // namespace

RunResult CompressWhole(const std::vector<std::uint8_t>& bgr, std::uint32_t width, std::uint32_t height,
                        const RunSettings& settings) {
  RunResult result;
  std::int32_t h = 0;
  result.status = Open(width, height, settings, &h);
  // The copy is made even when Open failed; later steps then skip on the nonzero status.
  const std::vector<std::uint8_t> pixels = Rows(bgr, width, 0, 0, width, height, settings.bottomUp);
  if (!result.status) result.status = GetMaxFIFSize(h, &result.bound);
  if (!result.status) result.status = SetImageBuffer(h, pixels.data(), 3 * width);
  if (!result.status) {
    // With a bound of 1000, the buffer is 1064 bytes of 0xA5, and the guard check starts at byte
    // 1000.
    std::vector<std::uint8_t> out(std::size_t{result.bound} + kGuard, kGuardByte);
    std::uint32_t size = 0;
    result.status = CompressToBuffer(h, settings.quality, out.data(), &size);
    // EXPECT rather than ASSERT lets the run go on to close the handle.
    EXPECT_TRUE(GuardIntact(out, result.bound)) << "the run wrote past its bound";
    EXPECT_LE(size, result.bound);
    out.resize(size);
    result.stream = std::move(out);
  }
  // afterEnd sees the handle only after a successful run, and still before it is closed.
  if (!result.status && settings.afterEnd) settings.afterEnd(h);
  // Closes on failure too, as long as OpenCompressor produced a nonzero handle.
  if (h) CloseCompressor(h);
  return result;
}

namespace {

// The closed loop's decoder while a run keeps its streams: the library's own, after a copy.
std::vector<std::vector<std::uint8_t>>* g_kept = nullptr;
// The decode hook gets no context pointer, so the destination comes from g_kept; the bytes are
// copied before the same arguments go to the library's decode.
FxdStatus OV_CDECL KeepAndDecode(FxdHandle h, const void* data, std::int32_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  g_kept->emplace_back(bytes, bytes + size);
  return LibraryReferenceDecoder()->decode(h, data, size);
}

}  // namespace

InstalledReferenceDecoder::InstalledReferenceDecoder(const ReferenceDecoder* decoder) {
  InstallReferenceDecoder(decoder);
}

// Runs on any scope exit, including a failed ASSERT that returns early.
InstalledReferenceDecoder::~InstalledReferenceDecoder() { InstallReferenceDecoder(nullptr); }

RunResult CompressWholeKeepingRegionStreams(const std::vector<std::uint8_t>& bgr, std::uint32_t width,
                                            std::uint32_t height, const RunSettings& settings,
                                            std::vector<std::vector<std::uint8_t>>* regionStreams) {
  const ReferenceDecoder* library = LibraryReferenceDecoder();
  EXPECT_NE(library, nullptr);
  // A missing library decoder gives FXENC_NO_DECODER, an empty stream and a bound of 0.
  if (!library) return RunResult{FXENC_NO_DECODER, {}, 0};
  // Only the decode entry is replaced; create, getPlanes and destroy stay the library's own.
  const ReferenceDecoder keeping{library->create, KeepAndDecode, library->getPlanes, library->destroy};
  // g_kept must be set before the decoder is installed and is cleared before `installed` leaves
  // scope.
  g_kept = regionStreams;
  const InstalledReferenceDecoder installed(&keeping);
  RunResult result = CompressWhole(bgr, width, height, settings);
  g_kept = nullptr;
  return result;
}

RunResult CompressIncremental(const std::vector<std::uint8_t>& bgr, std::uint32_t width, std::uint32_t height,
                              const RunSettings& settings) {
  RunResult result;
  std::int32_t h = 0;
  result.status = Open(width, height, settings, &h);
  std::uint32_t regions = 0, regionBound = 0;
  if (!result.status) result.status = StartIncrementalCompression(h, &regions, &regionBound);
  // regions stays 0 if the start failed, so these are empty and the loop below does not run.
  std::vector<std::vector<std::uint8_t>> codes(regions);
  std::vector<std::uint8_t*> pointers(regions);
  // The first call reports 0 regions coded, before any rectangle is asked for.
  if (!result.status && settings.betweenRegions) settings.betweenRegions(h, 0);
  for (std::uint32_t i = 0; i < regions && !result.status; ++i) {
    std::uint32_t x = 0, y = 0, w = 0, hh = 0, size = 0;
    result.status = GetNextImageRect(h, &x, &y, &w, &hh);
    if (result.status) break;
    const std::vector<std::uint8_t> pixels = Rows(bgr, width, x, y, w, hh, settings.bottomUp);
    // The region's own buffer has a stride of 3 × w, not 3 × the picture width.
    result.status = SetImageBuffer(h, pixels.data(), 3 * w);
    // The guard buffer is filled even if SetImageBuffer failed; the guard check then passes on
    // untouched bytes.
    codes[i].assign(std::size_t{regionBound} + kGuard, kGuardByte);
    if (!result.status) result.status = CompressToBuffer(h, settings.quality, codes[i].data(), &size);
    EXPECT_TRUE(GuardIntact(codes[i], regionBound)) << "region " << i << " wrote past maxRegionBytes";
    // The pointers stay in region order, and the join reads the regions through them.
    pointers[i] = codes[i].data();
    if (!result.status && settings.betweenRegions) settings.betweenRegions(h, i + 1);
  }
  // The output bound is queried only after every region is coded.
  if (!result.status) result.status = GetMaxFIFSize(h, &result.bound);
  if (!result.status) {
    std::vector<std::uint8_t> out(std::size_t{result.bound} + kGuard, kGuardByte);
    std::uint32_t size = 0;
    result.status = EndIncrementalCompression(h, out.data(), pointers.data(), &size);
    EXPECT_TRUE(GuardIntact(out, result.bound)) << "the join wrote past its bound";
    out.resize(size);
    result.stream = std::move(out);
  }
  if (!result.status && settings.afterEnd) settings.afterEnd(h);
  if (h) CloseCompressor(h);
  return result;
}

Decoded DecodeStream(const std::uint8_t* data, std::size_t size) {
  Decoded d;
  FxdHandle handle = 0;
  d.status = FxdCreate(&handle);
  if (d.status) return d;
  // The byte count is narrowed to the 32-bit size the ordinal takes.
  d.status = FxdAttach(handle, data, static_cast<std::int32_t>(size));
  std::int32_t w = 0, h = 0;
  if (!d.status) d.status = FxdGetNaturalSize(handle, &w, &h);
  if (!d.status) {
    d.width = static_cast<std::uint32_t>(w);
    d.height = static_cast<std::uint32_t>(h);
    // Room for the natural size in R, G, B, three bytes a pixel.
    d.rgb.resize(std::size_t(w) * h * 3);
    d.status = FxdDecodeRect(handle, d.rgb.data(), 0, 0, 0, 0, 0);
  }
  // Once FxdCreate succeeded, the handle is ended and destroyed whether or not attach or decode
  // failed.
  FxdEndWork(handle);
  FxdDestroy(handle);
  return d;
}

double Psnr(const std::vector<std::uint8_t>& bgr, const std::vector<std::uint8_t>& rgb) {
  // A size mismatch or empty input gives 0 dB.
  if (bgr.size() != rgb.size() || bgr.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < bgr.size(); i += 3)
    for (int c = 0; c < 3; ++c) {
      // The channel order is reversed between the two buffers: with c = 0, bgr[i + 2] (red) is
      // compared with rgb[i] (red).
      const double e = double(bgr[i + 2 - c]) - rgb[i + c];
      squares += e * e;
    }
  // The mean is over every channel sample, not over pixels.
  const double mse = squares / double(bgr.size());
  // Identical pixels give 99 instead of infinity; an MSE of 1 gives 10·log10(65025) ≈ 48.13 dB.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::uint8_t> DarkDiscCrop(std::uint32_t x0, std::uint32_t y0, std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t kSide = 512;
  constexpr double kCentre = 256, kRadius = 220;
  struct Vessel {
    double amplitude, frequency, phase, y, width, depth;
  };
  // Each vessel follows y = v.y + amplitude·sin(frequency·x + phase) and darkens pixels within
  // `width` of that curve by up to `depth`.
  const Vessel vessels[] = {{40, 0.012, 0.3, 180, 3, 7}, {55, 0.009, 1.1, 300, 4, 9}, {30, 0.02, 2.0, 240, 2, 5},
                            {70, 0.006, 0.7, 350, 5, 8}, {25, 0.015, 2.7, 140, 2, 4}, {45, 0.01, 1.9, 420, 3, 6}};
  // The grain: a linear congruential generator, so that every build draws the same.
  std::uint32_t state = 777;
  // Takes bits 8 to 23 of the state as a fraction in [0, 1), centres it and scales it: a spread of
  // 4 gives values in [-2, 2).
  auto grain = [&state](double spread) {
    state = state * 1664525u + 1013904223u;
    return ((state >> 8 & 0xffff) / 65536.0 - 0.5) * spread;
  };
  // Clamps to 0..255 after rounding to the nearest level.
  auto level = [](double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); };
  std::vector<std::uint8_t> bgr(std::size_t{width} * height * 3);
  // Every row from the top is generated across all 512 columns, so the grain draws the same
  // sequence for any crop and overlapping crops agree.
  for (std::uint32_t y = 0; y < kSide && y < y0 + height; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const double r = std::hypot(x - kCentre, y - kCentre);
      double red = 0, green = 0, blue = 0;
      if (r <= kRadius) {
        // The base falls from 26 at the centre to 14 at the radius.
        double base = 26 - 12 * (r / kRadius) * (r / kRadius);
        // At r = 214 the base is halved, and at r = 220 it reaches 0.
        if (r > kRadius - 12) base *= (kRadius - r) / 12;  // the rim fades to black
        for (const Vessel& v : vessels) {
          const double d = std::fabs(y - (v.y + v.amplitude * std::sin(v.frequency * x + v.phase)));
          // Near the rim the darkening also tapers, over the last 20 pixels.
          if (d < v.width) base -= v.depth * (1 - d / v.width) * std::min(1.0, (kRadius - r) / 20);
        }
        red = base * 1.6 + grain(4);
        green = base * 0.7 + grain(3);
        blue = base * 0.25 + grain(3);
      }
      // The pixel is skipped only after its grain is drawn, which keeps the generator in step.
      if (y < y0 || x < x0 || x >= x0 + width) continue;
      std::uint8_t* p = &bgr[(std::size_t{y - y0} * width + (x - x0)) * 3];
      p[0] = level(blue), p[1] = level(green), p[2] = level(red);
    }
  return bgr;
}

std::vector<std::uint8_t> SampleCrop(const std::string& name, std::uint32_t width, std::uint32_t height) {
  ImageFile image;
  std::string error;
  // An unreadable file records a test failure and yields an empty buffer.
  if (!ReadImageFile(std::string(OV_TESTIMAGES_DIR) + "/" + name, &image, &error)) {
    ADD_FAILURE() << name << ": " << error;
    return {};
  }
  std::vector<std::uint8_t> bgr(std::size_t{width} * height * 3);
  const std::int32_t x0 = (image.width - static_cast<std::int32_t>(width)) / 2;
  const std::int32_t y0 = (image.height - static_cast<std::int32_t>(height)) / 2;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Pixels are `channels` bytes apart in a row.
      const std::uint8_t* p = image.Row(y0 + static_cast<std::int32_t>(y)) + std::size_t(x0 + x) * image.channels;
      std::uint8_t* q = bgr.data() + (std::size_t{y} * width + x) * 3;
      const bool colour = image.channels >= 3;
      // Colour sources have their first and third channels swapped into B, G, R order; gray
      // sources repeat their one channel.
      q[0] = colour ? p[2] : p[0];
      q[1] = colour ? p[1] : p[0];
      q[2] = p[0];
    }
  return bgr;
}

std::uint32_t Fingerprint(const std::vector<std::uint8_t>& bytes) {
  // The 32-bit FNV offset basis; an empty input returns it unchanged, and each byte is XORed in
  // before the multiply by the FNV prime.
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

}  // namespace ov::fxenc::testing
