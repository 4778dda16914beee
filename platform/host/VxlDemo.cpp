/*
 * Drives the format plug-in through a FormatHost for each listed image. Each image is saved as
 * lossless and visually lossless VXL, then reopened with scripted descriptors at 1:1, at a
 * quarter, as a crop, and as four times a saved quarter. Each result is compared with a reference
 * built here by area averaging or cropping. The descriptor set on the services before each call is
 * what the plug-in replays. The save and open lambdas share the counters that decide the final
 * verdict and the exit code.
 */
#include "platform/host/VxlDemo.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/host/DocumentPng.h"
#include "platform/host/ExitReport.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostDocument.h"
#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/imagefile/PictureCompare.h"

namespace ov::host {

namespace {

// Times one step with the performance counter: the tick difference divided by ticks per second.
double Seconds(const std::function<void()>& step) {
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&a);
  step();
  QueryPerformanceCounter(&b);
  return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// The colour planes a picture is compared on with its reference: those of the reference's
// colour model that both have.
int ComparedPlanes(const HostDocument& reference, const HostDocument& picture) {
  const int planes = std::min(reference.planes, picture.planes);
  // At least one plane, and no more than ColourPlanes gives for the reference's mode when that is
  // positive; e.g. 3 colour planes with 4 planes in both documents compares 3.
  return std::max(1, std::min(planes, ColourPlanes(reference.mode) > 0 ? ColourPlanes(reference.mode) : planes));
}

// A document's samples as the picture comparisons read them.
auto SamplesOf(const HostDocument& d) {
  // Captures the document by reference, so the sampler must not outlive it; c is the plane index.
  return [&d](int c, std::int32_t x, std::int32_t y) { return d.Pixel(x, y)[c]; };
}

// The document reduced to width x height by averaging the source area under each pixel.
HostDocument AreaAverage(const HostDocument& s, std::int32_t width, std::int32_t height) {
  // Starts from a copy so the mode and other fields carry over; only the size and samples are
  // replaced.
  HostDocument d = s;
  d.width = width;
  d.height = height;
  d.samples.assign(std::size_t(width) * height * s.planes, 0);
  // Source pixels per output pixel; e.g. 1000 to 250 gives 4, so output column 2 covers source
  // columns 8 to 12.
  const double fx = double(s.width) / width, fy = double(s.height) / height;
  std::vector<double> sum(std::size_t(s.planes));
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      std::fill(sum.begin(), sum.end(), 0.0);
      double area = 0;
      const double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
      // Visits each source pixel the output pixel's box touches, limited to the source size.
      for (std::int32_t sy = std::int32_t(y0); sy < std::min<std::int32_t>(s.height, std::int32_t(std::ceil(y1))); ++sy)
        for (std::int32_t sx = std::int32_t(x0); sx < std::min<std::int32_t>(s.width, std::int32_t(std::ceil(x1))); ++sx) {
          // Overlap of the unit source pixel with the box, so edge pixels count in part; with a
          // ratio of 2.5, the box from 2.5 to 5.0 takes half of pixel 2.
          const double cover = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) * (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
          if (cover <= 0) continue;
          area += cover;
          for (int p = 0; p < s.planes; ++p) sum[p] += cover * s.Pixel(sx, sy)[p];
        }
      // The area-weighted mean rounded to nearest, or zero when nothing was covered.
      for (int p = 0; p < s.planes; ++p) d.Pixel(x, y)[p] = std::uint8_t(std::lround(area > 0 ? sum[p] / area : 0));
    }
  return d;
}

HostDocument Crop(const HostDocument& s, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  HostDocument d = s;
  d.width = width;
  d.height = height;
  d.samples.assign(std::size_t(width) * height * s.planes, 0);
  for (std::int32_t y = 0; y < height; ++y)
    std::copy_n(s.Pixel(left, top + y), std::size_t(width) * s.planes, d.Pixel(0, y));
  return d;
}

// Descriptor items an open replays: a percentage or a pixel count under a key, and, in Speed, an
// enumerated enlargement method.
DescriptorItem Percent(const char (&key)[5], double p) { return DescriptorItem::UnitFloat(HostCode(key), HostCode("#Prc"), p); }
DescriptorItem Pixels(const char (&key)[5], double v) { return DescriptorItem::UnitFloat(HostCode(key), HostCode("#Pxl"), v); }
DescriptorItem Speed(const char (&value)[5]) {
  return DescriptorItem::Enumerated(HostCode("ov2A"), HostCode("ov2C"), HostCode(value));
}

}  // namespace

int RunVxlDemo(PluginModule& plugin, HostServices& services, const std::vector<ov::ListedImage>& images,
               const std::string& outFolder) {
  // Shared by the save and open lambdas below: failures counts every kind, and the others feed the
  // verdict line.
  int failures = 0, opens = 0, failedOpens = 0, exact = 0, differing = 0, skipped = 0;
  FormatHost host(plugin, services);
  std::printf("%-12s %-24s %10s %8s %9s %8s %s\n", "image", "step", "bytes", "bpp", "seconds", "PSNR dB",
              "aligned dB (shift x,y)");
  for (const ov::ListedImage& listed : images) {
    const std::string& path = listed.path;
    ov::ImageFile image;
    // An image listed as skipped is counted as a failure without being read.
    std::string error = listed.skipped.empty() ? "" : path + ": " + listed.skipped;
    if (!error.empty() || !ov::ReadImageFile(path, &image, &error)) {
      std::printf("skipped: %s\n", error.c_str());
      ++failures;
      ++skipped;
      continue;
    }
    const std::string name = ov::ImageName(path);
    if (image.fileBits == 16)
      std::printf("%-12s has 16 bits a sample: rounded to 8, which the round trip is checked against\n", name.c_str());
    const std::string base = outFolder + "/" + name;
    const HostDocument source = DocumentFromImage(image);
    auto save = [&](const std::string& file, const HostDocument& d, bool lossy, const char* step) {
      // The descriptor the write replays selects lossless or lossy by its enumerated value. It is
      // set before the output is begun.
      services.SetDescriptor({DescriptorItem::Enumerated(HostCode("ov2E"), HostCode("ov2e"), HostCode(lossy ? "ov2w" : "ov2p"))});
      // Refused before anything is written there, as a save's output is.
      std::string refusal;
      ov::OutputFile output;
      if (!output.Begin(file, &refusal)) {
        std::printf("%-12s %-24s save failed: %s\n", name.c_str(), step, refusal.c_str());
        ++failures;
        return false;
      }
      std::int16_t result = 0;
      // Only the plug-in's write is timed; beginning the output is outside it.
      const double t = Seconds([&] { result = host.Write(d, output); });
      if (result != 0) {
        std::printf("%-12s %-24s save failed: %s\n", name.c_str(), step,
                    host.placeError().empty() ? std::to_string(result).c_str() : host.placeError().c_str());
        ++failures;
        return false;
      }
      // In the host's report as each is in place: a run cut short names those it wrote.
      ReportPlaced(file);
      const double bytes = double(host.writtenBytes());
      // Bits per pixel over the whole image; e.g. 30000 bytes for 200 x 100 pixels gives 12.
      std::printf("%-12s %-24s %10.0f %8.3f %9.3f %8s\n", name.c_str(), step, bytes,
                  bytes * 8 / (double(d.width) * d.height), t, "");
      return true;
    };
    // An open as a script replays it; its picture goes to <image>-<slug>.png. With aligned,
    // the PSNR is also given after registering to the best shift within 3 pixels.
    auto open = [&](const std::string& file, const std::vector<DescriptorItem>& items, const char* step,
                    const char* slug, HostDocument* out, const HostDocument* reference, bool aligned) {
      services.SetDescriptor(items);
      std::int16_t result = 0;
      ++opens;
      // Counted before the read, so failedOpens is always part of opens.
      const double t = Seconds([&] { result = host.Read(ov::FilePath(file).wstring(), out); });
      if (result != 0) {
        std::printf("%-12s %-24s open failed: %d\n", name.c_str(), step, result);
        ++failures;
        ++failedOpens;
        return false;
      }
      const std::string png = base + "-" + slug + ".png";
      // A PNG that cannot be written counts as a failure, but the comparison below still runs.
      if (!WriteDocumentPng(png, *out, &error)) {
        std::printf("%s\n", error.c_str());
        ++failures;
      } else {
        for (const std::string& written : DocumentPngNames(png, *out)) ReportPlaced(written);
      }
      // Over the area both share (99 for identical samples).
      const std::int32_t w = std::min(out->width, reference->width), h = std::min(out->height, reference->height);
      const int planes = ComparedPlanes(*reference, *out);
      std::printf("%-12s %-24s %5d x %-5d%8s %9.3f %8.2f", name.c_str(), step, out->width, out->height, "", t,
                  ov::PsnrAtShift(SamplesOf(*out), SamplesOf(*reference), w, h, planes, 0, 0, 0));
      if (aligned) {
        // The best PSNR the registration found and the shift that gave it.
        const ov::ShiftedPsnr r = ov::RegisteredPsnr(SamplesOf(*out), SamplesOf(*reference), w, h, planes);
        std::printf(" %8.2f (%+d,%+d)", r.psnr, r.dx, r.dy);
      }
      std::printf("\n");
      return true;
    };

    const std::string lossless = base + ".vxl", lossy = base + "-visually-lossless.vxl";
    // Without the lossless file, none of the image's other steps run. A failed lossy save lets
    // them go on; its open then fails and is counted.
    if (!save(lossless, source, false, "save lossless")) continue;
    save(lossy, source, true, "save visually lossless");

    HostDocument d;
    if (open(lossless, {}, "open 1:1", "1to1", &d, &source, false)) {
      // Bit-exact means the same size, the same plane count and every sample equal.
      const bool same = d.width == source.width && d.height == source.height && d.planes == source.planes &&
                        d.samples == source.samples;
      std::printf("%-12s %-24s %s\n", name.c_str(), "lossless round trip", same ? "bit-exact" : "DIFFERS");
      ++(same ? exact : differing);
      if (!same) ++failures;
    } else {
      // A failed open also counts as differing, so exact plus differing is the number of images
      // that reached this point.
      ++differing;
    }
    open(lossy, {}, "open visually lossless", "visually-lossless", &d, &source, false);

    // Integer quarters: 1001 x 999 gives 250 x 249, and the plug-in's 25 % open is compared on the
    // area both share.
    const std::int32_t qw = source.width / 4, qh = source.height / 4;
    const HostDocument reference = AreaAverage(source, qw, qh);
    HostDocument quarter;
    open(lossless, {Percent("ov2!", 25), Percent("ov2@", 25)}, "open 1/4", "quarter", &quarter, &reference, false);

    // A fifth across, a third down, half as wide and a third as high; e.g. 1000 x 900 gives left
    // 200, top 300, 500 x 300.
    const std::int32_t cl = source.width / 5, ct = source.height / 3, cw = source.width / 2, ch = source.height / 3;
    const HostDocument cropped = Crop(source, cl, ct, cw, ch);
    open(lossless, {Pixels("ov2L", cl), Pixels("ov2T", ct), Pixels("ov2W", cw), Pixels("ov2H", ch)}, "open crop", "crop",
         &d, &cropped, false);

    // Four times the quarter: the quarter image saved, then opened at 400 % by each method.
    const std::string small = base + "-quarter.vxl";
    // Needs a quarter picture with some width before it is saved and enlarged.
    if (quarter.width > 0 && save(small, quarter, false, "save 1/4")) {
      const struct {
        const char* step;
        const char* slug;
        // A reference to a four-character literal's array, so Speed takes it as it takes a
        // literal.
        const char (&key)[5];
      } methods[] = {{"open 1/4 at 4x, hq", "4x-hq", "ov2%"},
                     {"open 1/4 at 4x, fast", "4x-fast", "ov2*"},
                     {"open 1/4 at 4x, turbo", "4x-turbo", "ov2^"}};
      // Each method enlarges the saved quarter by 400 % and is compared with the full source, with
      // the registered PSNR printed as well.
      for (const auto& m : methods)
        open(small, {Percent("ov2!", 400), Percent("ov2@", 400), Speed(m.key)}, m.step, m.slug, &d, &source, true);
    }
  }
  std::printf("\n");
  if (failures == 0) {
    std::printf("verdict: every lossless round trip exact (%d of %d), every open succeeded (%d of %d)\n", exact,
                exact + differing, opens, opens);
  } else {
    // Mentions skipped images only when there were some.
    const std::string skips = skipped == 0 ? "" : std::to_string(skipped) + " of " + std::to_string(images.size()) +
                                                      " images skipped, ";
    std::printf("verdict: FAILED: %s%d of %d lossless round trips exact, %d of %d opens succeeded, %d %s in all\n",
                skips.c_str(), exact, exact + differing, opens - failedOpens, opens, failures,
                failures == 1 ? "failure" : "failures");
  }
  std::printf("pictures: %s (one PNG per image and step, such as <image>-4x-hq.png)\n", outFolder.c_str());
  // 1 on any failure, including a skipped image or an unwritten PNG.
  return failures == 0 ? 0 : 1;
}

}  // namespace ov::host
