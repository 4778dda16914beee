// FIF against JPEG, and the compressor's speed.
//
//   fif [image files or folders...]   (default: the sample images)
//
// 1. Rate and distortion: each image compressed at speed 1 with the quality whose stream
//    comes nearest 0.25, 0.5 and 1 bit a pixel, decoded by our decoder, beside JPEG
//    (cjpeg and djpeg of libjpeg-turbo, optimised Huffman tables) at the quality whose file
//    comes nearest the FIF stream's bytes; gray images as one-channel streams and grayscale
//    JPEG. PSNR over every sample of the picture. As ratios against JPEG: FIF's squared
//    error over JPEG's at those bytes (1 dB is 1.259x), and FIF's bytes over those of the
//    JPEG file whose PSNR comes nearest FIF's.
// 2. Where the bytes and the error go at 0.25 and 0.5 bit a pixel: the stream's bytes by
//    level, and the first channel's pixels and squared error by the kind and size of the
//    block that codes them.
// 3. Level and colour: flat 96 x 80 pictures at quality 100 and the gray pictures as colour
//    streams at qualities 10, 50 and 100, decoded: the median pixel and the worst error of
//    the flat ones; the mean error of flat grays at every speed class and qualities 100, 90,
//    50 and 10, with the grays 0.1 or more off and those with any sample off outside the
//    first block; the colour pictures' mean R - G and B - G at speed 100; for the gray ones
//    the mean G - R and G - B (0 when nothing tints them) and how far the mean level moved.
// 4. Small pictures: centred crops of 4 to 32 pixels a side at qualities 100 and 50 and every
//    speed class, the mean PSNR, the worst crop's shortfall from the best class on it and the
//    time per crop.
// 5. Compression speed per speed class, in megapixels a second of the compressing thread's
//    processor time (the machine may be shared), at quality 50, and as a ratio against
//    cjpeg's at quality 50 (the child's processor time, so reading its input counts).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/fif/FifCompress.h"
#include "platform/fxdec32/FifReconstruction.h"
#include "platform/fxdec32/FifSectionReader.h"
#include "platform/fxdec32/Fxdec32.h"
#include "platform/imagefile/ImageFile.h"

extern char** environ;

namespace {

struct Picture {
  std::string name;
  std::uint32_t width = 0, height = 0;
  bool gray = false;
  std::vector<std::uint8_t> bgr;  // B, G, R (gray: three equal samples)
};

Picture Load(const std::string& path) {
  ov::ImageFile image;
  std::string error;
  Picture p;
  if (!ov::ReadImageFile(path, &image, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return p;
  }
  p.name = ov::ImageName(path);
  p.width = static_cast<std::uint32_t>(image.width);
  p.height = static_cast<std::uint32_t>(image.height);
  p.gray = image.channels < 3;
  p.bgr.resize(std::size_t{p.width} * p.height * 3);
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::uint8_t* s = image.Row(static_cast<std::int32_t>(y)) + std::size_t{x} * image.channels;
      std::uint8_t* d = &p.bgr[(std::size_t{y} * p.width + x) * 3];
      d[0] = p.gray ? s[0] : s[2], d[1] = p.gray ? s[0] : s[1], d[2] = s[0];
    }
  return p;
}

// One compression at speed and quality: the stream, or empty on failure.
std::vector<std::uint8_t> Compress(const Picture& p, std::int32_t speed, std::int32_t quality, double* seconds = nullptr) {
  return ov::bench::CompressFif(p.name, p.bgr, p.width, p.height, p.gray, speed, quality, seconds);
}

// PSNR of decoded R, G, B (or gray) samples against the picture.
double Psnr(const Picture& p, const std::vector<std::uint8_t>& decoded, std::uint32_t channels) {
  double squares = 0;
  const std::size_t pixels = std::size_t{p.width} * p.height;
  if (decoded.size() < pixels * channels) return 0;
  for (std::size_t i = 0; i < pixels; ++i)
    for (std::uint32_t c = 0; c < channels; ++c) {
      const double e = double(p.bgr[3 * i + (channels == 1 ? 1 : 2 - c)]) - decoded[channels * i + c];
      squares += e * e;
    }
  const double mse = squares / double(pixels * channels);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

double FifPsnr(const Picture& p, const std::vector<std::uint8_t>& stream) {
  FxdHandle h = 0;
  FxdCreate(&h);
  std::vector<std::uint8_t> rgb(std::size_t{p.width} * p.height * 3);
  const bool ok = FxdAttach(h, stream.data(), static_cast<std::int32_t>(stream.size())) == 0 &&
                  FxdDecodeRect(h, rgb.data(), 0, 0, 0, 0, 0) == 0;
  FxdDestroy(h);
  if (!ok) return 0;
  if (!p.gray) return Psnr(p, rgb, 3);
  std::vector<std::uint8_t> gray(rgb.size() / 3);
  for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = rgb[3 * i + 1];
  return Psnr(p, gray, 1);
}

// The speed-1 stream whose size comes nearest the target, by bisection on the quality.
std::vector<std::uint8_t> FifAtRate(const Picture& p, double bitsPerPixel, std::int32_t* quality) {
  const double target = bitsPerPixel * p.width * p.height / 8;
  std::int32_t lo = 1, hi = 100;
  std::vector<std::uint8_t> best;
  double bestGap = 1e30;
  while (lo <= hi) {
    const std::int32_t q = (lo + hi) / 2;
    std::vector<std::uint8_t> s = Compress(p, 1, q);
    if (s.empty()) return {};
    const double gap = std::fabs(double(s.size()) - target);
    if (gap < bestGap) bestGap = gap, best = s, *quality = q;
    (double(s.size()) < target ? lo : hi) = (double(s.size()) < target ? q + 1 : q - 1);
  }
  return best;
}

// Runs a program to its end; its processor time in *seconds when given.
bool RunProgram(const std::vector<std::string>& args, double* seconds = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  if (seconds)
    *seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// JPEG through cjpeg and djpeg, in a scratch folder of its own.
class Jpeg {
 public:
  Jpeg() {
    char folder[] = "/tmp/ov-fif-bench.XXXXXX";
    if (mkdtemp(folder)) folder_ = folder;
    available_ = !folder_.empty() && RunProgram({"cjpeg", "-version"});
  }
  ~Jpeg() {
    for (const char* f : {"/in.pnm", "/out.jpg", "/out.pnm"}) std::remove((folder_ + f).c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  bool Available() const { return available_; }

  void SetPicture(const Picture& p) {
    std::ofstream out(folder_ + "/in.pnm", std::ios::binary);
    out << (p.gray ? "P5\n" : "P6\n") << p.width << " " << p.height << "\n255\n";
    for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) {
      if (p.gray) {
        out.put(static_cast<char>(p.bgr[3 * i + 1]));
      } else {
        const char rgb[3] = {char(p.bgr[3 * i + 2]), char(p.bgr[3 * i + 1]), char(p.bgr[3 * i])};
        out.write(rgb, 3);
      }
    }
  }
  // The file's bytes at a quality (0 on failure); cjpeg's processor time in *seconds.
  std::size_t Encode(std::int32_t quality, double* seconds = nullptr) {
    if (!RunProgram({"cjpeg", "-quality", std::to_string(quality), "-optimize", "-outfile", folder_ + "/out.jpg",
                     folder_ + "/in.pnm"},
                    seconds))
      return 0;
    return ReadFile(folder_ + "/out.jpg").size();
  }
  // PSNR of the last file encoded.
  double Decode(const Picture& p) {
    if (!RunProgram({"djpeg", "-pnm", "-outfile", folder_ + "/out.pnm", folder_ + "/out.jpg"})) return 0;
    const std::vector<std::uint8_t> pnm = ReadFile(folder_ + "/out.pnm");
    const std::size_t samples = std::size_t{p.width} * p.height * (p.gray ? 1 : 3);
    if (pnm.size() < samples) return 0;
    return Psnr(p, std::vector<std::uint8_t>(pnm.end() - static_cast<std::ptrdiff_t>(samples), pnm.end()), p.gray ? 1 : 3);
  }
  // The quality whose file comes nearest the bytes, and its PSNR.
  double AtBytes(const Picture& p, std::size_t bytes, std::int32_t* quality, std::size_t* size) {
    std::int32_t lo = 1, hi = 100;
    double bestGap = 1e30;
    while (lo <= hi) {
      const std::int32_t q = (lo + hi) / 2;
      const std::size_t s = Encode(q);
      if (s == 0) return 0;
      const double gap = std::fabs(double(s) - double(bytes));
      if (gap < bestGap) bestGap = gap, *quality = q, *size = s;
      if (s < bytes)
        lo = q + 1;
      else
        hi = q - 1;
    }
    Encode(*quality);
    return Decode(p);
  }
  // The bytes of the file whose PSNR comes nearest psnr (PSNR rises with the quality); 0 on failure.
  std::size_t AtPsnr(const Picture& p, double psnr) {
    std::int32_t lo = 1, hi = 100;
    double bestGap = 1e30;
    std::size_t best = 0;
    while (lo <= hi) {
      const std::int32_t q = (lo + hi) / 2;
      const std::size_t s = Encode(q);
      const double j = s == 0 ? 0 : Decode(p);
      if (j == 0) return 0;
      if (std::fabs(j - psnr) < bestGap) bestGap = std::fabs(j - psnr), best = s;
      if (j < psnr)
        lo = q + 1;
      else
        hi = q - 1;
    }
    return best;
  }

 private:
  std::string folder_;
  bool available_ = false;
};

// The stream's bytes by level, and the first channel's pixels and squared error by the kind
// and size of their blocks.
void ShowWhereItGoes(const Picture& p, const std::vector<std::uint8_t>& stream) {
  using namespace ov::fxdec;
  FifStreamHeader h;
  if (ParseFifHeader(stream.data(), stream.size(), &h) != 0) return;
  std::printf("    bytes by level (block sizes)  ");
  const char* names[5] = {"16 means", "16 + 8 means", "8 + 4 means", "4 + 2 means", "2 + pixels"};
  for (std::uint32_t l = 0; l < kLevels; ++l)
    std::printf(" %s %.0f%%", names[l], 100.0 * (h.levelOffsets[l + 1] - h.levelOffsets[l]) / stream.size());
  std::printf("   header %.1f%%\n", 100.0 * h.headerLength / stream.size());
  LevelEntries entries;
  if (ReadLevelEntries(h, stream.data(), kLevels, &entries) != 0) return;
  // kind 0 mean only (single pixels), 1 decimated-domain local, 2 global, 3 refinement; by size.
  double pixels[4][5] = {}, errors[4][5] = {}, blocks[4][5] = {}, total = 0;
  for (std::uint32_t i = 0; i < h.RegionCount(); ++i) {
    RegionCodes codes;
    std::vector<std::uint8_t> planes[3];
    if (ReadRegionCodes(h, stream.data(), entries, i, kLevels, &codes) != 0 ||
        ReconstructRegion(h, entries, codes, planes) != 0)
      return;
    const RegionRect& r = codes.rect;
    auto error = [&](std::uint32_t x, std::uint32_t y) -> double {
      const std::uint32_t px = r.x + x, py = r.y + y;
      if (px >= p.width || py >= p.height) return -1;
      const std::uint8_t* s = &p.bgr[(std::size_t{py} * p.width + px) * 3];
      const double e = (s[0] + s[1] + s[2] + 1) / 3 - double(planes[0][std::size_t{y} * r.width + x]);
      return e * e;
    };
    for (std::uint32_t li = 0; li < kLevels; ++li) {
      const std::uint32_t side = 16u >> li;
      for (std::uint32_t cy = 0; cy < codes.cells[0].down[li]; ++cy)
        for (std::uint32_t cx = 0; cx < codes.cells[0].across[li]; ++cx) {
          const Cell& cell = codes.cells[0].At(li, cx, cy);
          std::uint32_t kind;
          if (li == 4) {
            if (codes.cells[0].At(3, cx / 2, cy / 2).state != kCellSplit) continue;
            kind = 0;
          } else {
            if (cell.state != kCellCoded) continue;
            const ov::fif::LevelEntry* e = entries.Serving(li, 0, cell.ordinal);
            kind = e->searchKind == 1 ? (e->stepDivisor == 1 ? 3 : 1) : 2;
          }
          blocks[kind][li] += 1;
          for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) {
              const double e = error(cx * side + x, cy * side + y);
              if (e < 0) continue;
              pixels[kind][li] += 1, errors[kind][li] += e, total += e;
            }
        }
    }
  }
  const char* kinds[4] = {"single pixels", "local", "global", "refinement"};
  const double count = double(p.width) * p.height;
  std::printf("    first channel, by block: %% of pixels / %% of squared error / blocks\n");
  for (std::uint32_t k = 0; k < 4; ++k)
    for (std::uint32_t li = 0; li < kLevels; ++li)
      if (blocks[k][li] > 0)
        std::printf("      %-13s %2ux%-2u %5.1f%% %5.1f%% %7.0f\n", kinds[k], 16u >> li, 16u >> li, 100 * pixels[k][li] / count,
                    total > 0 ? 100 * errors[k][li] / total : 0.0, blocks[k][li]);
}

// The decoded R, G, B of a colour stream of the picture (empty on failure).
std::vector<std::uint8_t> DecodeColour(const Picture& p, std::int32_t quality, std::int32_t speed = 1) {
  const std::vector<std::uint8_t> stream = ov::bench::CompressFif(p.name, p.bgr, p.width, p.height, false, speed, quality);
  std::vector<std::uint8_t> rgb(std::size_t{p.width} * p.height * 3);
  FxdHandle h = 0;
  FxdCreate(&h);
  const bool ok = !stream.empty() && FxdAttach(h, stream.data(), static_cast<std::int32_t>(stream.size())) == 0 &&
                  FxdDecodeRect(h, rgb.data(), 0, 0, 0, 0, 0) == 0;
  FxdDestroy(h);
  return ok ? rgb : std::vector<std::uint8_t>();
}

void ShowLevelAndColour(const std::vector<Picture>& pictures) {
  std::printf("\nlevel and colour: flat 96 x 80 pictures at quality 100 (speed 1)\n");
  std::printf("  %-15s  %-15s  %s\n", "source R, G, B", "median back", "worst error");
  const std::uint8_t flats[5][3] = {{128, 128, 128}, {200, 200, 200}, {37, 37, 37}, {200, 100, 50}, {30, 160, 220}};
  for (const auto& rgb : flats) {
    Picture p;
    p.name = "flat";
    p.width = 96, p.height = 80;
    for (std::uint32_t i = 0; i < p.width * p.height; ++i) p.bgr.insert(p.bgr.end(), {rgb[2], rgb[1], rgb[0]});
    const std::vector<std::uint8_t> back = DecodeColour(p, 100);
    if (back.empty()) continue;
    std::uint8_t median[3];
    int worst = 0;
    for (std::uint32_t c = 0; c < 3; ++c) {
      std::vector<std::uint8_t> samples;
      for (std::size_t i = c; i < back.size(); i += 3) {
        samples.push_back(back[i]);
        worst = std::max(worst, std::abs(int(back[i]) - int(rgb[c])));
      }
      std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
      median[c] = samples[samples.size() / 2];
    }
    std::printf("  (%3u, %3u, %3u)  (%3u, %3u, %3u)  %d\n", rgb[0], rgb[1], rgb[2], median[0], median[1], median[2],
                worst);
  }
  const std::int32_t speeds[] = {1, 20, 40, 60, 80, 100};
  std::printf("flat grays 0..255 in steps of 5, 96 x 80: mean error over the grays (back - source), grays\n"
              "0.1 or more off, grays with a sample off outside the first 16 x 16 block (a texture or a\n"
              "level lost, where the first block alone is predicted from 128)\n  quality");
  for (std::int32_t speed : speeds) std::printf("  speed %-6d", speed);
  std::printf("\n");
  for (std::int32_t quality : {100, 90, 50, 10}) {
    std::printf("  %7d", quality);
    for (std::int32_t speed : speeds) {
      double all = 0;
      std::uint32_t grays = 0, off = 0, textured = 0;
      for (std::uint32_t level = 0; level <= 255; level += 5, ++grays) {
        Picture p;
        p.name = "flat";
        p.width = 96, p.height = 80;
        p.bgr.assign(std::size_t{p.width} * p.height * 3, static_cast<std::uint8_t>(level));
        const std::vector<std::uint8_t> back = DecodeColour(p, quality, speed);
        if (back.empty()) return;
        double sum = 0;
        bool away = false;
        for (std::size_t i = 0; i < back.size(); ++i) {
          sum += double(back[i]) - level;
          away = away || (back[i] != level && ((i / 3) % p.width >= 16 || (i / 3) / p.width >= 16));
        }
        all += sum / double(back.size());
        off += std::fabs(sum / double(back.size())) >= 0.1;
        textured += away;
      }
      std::printf("  %+6.3f %2u %2u", all / grays, off, textured);
    }
    std::printf("\n");
  }
  std::printf("colour pictures at speed 100, quality 90: mean (R - G) and (B - G), back - source\n");
  for (const Picture& p : pictures) {
    if (p.gray) continue;
    const std::vector<std::uint8_t> back = DecodeColour(p, 90, 100);
    if (back.empty()) continue;
    double redGreen = 0, blueGreen = 0;
    const double count = double(p.width) * p.height;
    for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) {
      const double r = back[3 * i], g = back[3 * i + 1], b = back[3 * i + 2];
      const double sr = p.bgr[3 * i + 2], sg = p.bgr[3 * i + 1], sb = p.bgr[3 * i];
      redGreen += (r - g) - (sr - sg), blueGreen += (b - g) - (sb - sg);
    }
    std::printf("  %-10s R - G %+6.3f  B - G %+6.3f\n", p.name.c_str(), redGreen / count, blueGreen / count);
  }
  std::printf("gray pictures as colour streams (speed 1): mean G - R, G - B, level shift (back - source)\n");
  for (const Picture& p : pictures) {
    if (!p.gray) continue;
    for (std::int32_t quality : {10, 50, 100}) {
      const std::vector<std::uint8_t> back = DecodeColour(p, quality);
      if (back.empty()) continue;
      double greenRed = 0, greenBlue = 0, shift = 0;
      const double count = double(p.width) * p.height;
      for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) {
        const double r = back[3 * i], g = back[3 * i + 1], b = back[3 * i + 2];
        greenRed += g - r, greenBlue += g - b, shift += (r + g + b) / 3 - p.bgr[3 * i + 1];
      }
      std::printf("  %-10s q %3d  G - R %+6.3f  G - B %+6.3f  level %+6.3f\n", p.name.c_str(), quality,
                  greenRed / count, greenBlue / count, shift / count);
    }
  }
}

// Centred crops of every picture with sides from 4 to 32, at qualities 100 and 50 and every
// speed class: the mean PSNR of each class, and how far the worst crop comes back below the
// best class on the same crop (a slower class searches more and should not be far below),
// with the compression's processor time per crop.
void ShowSmallPictures(const std::vector<Picture>& pictures) {
  const std::int32_t speeds[] = {1, 20, 40, 60, 80, 100};
  const std::uint32_t sides[] = {4, 9, 13, 17, 24, 32};
  std::printf("\nsmall pictures: centred crops %u to %u a side of each picture; mean PSNR, the worst crop's\n"
              "PSNR below the best speed class on it, processor time per crop\n  quality",
              sides[0], sides[std::size(sides) - 1]);
  for (std::int32_t speed : speeds) std::printf("  speed %-16d", speed);
  std::printf("\n");
  for (std::int32_t quality : {100, 50}) {
    double sum[6] = {}, worst[6] = {}, seconds[6] = {};
    std::uint32_t crops = 0;
    for (const Picture& p : pictures)
      for (std::uint32_t w : sides)
        for (std::uint32_t h : sides) {
          if (w > p.width || h > p.height) continue;
          Picture crop;
          crop.name = p.name;
          crop.width = w, crop.height = h, crop.gray = p.gray;
          const std::uint32_t x0 = (p.width - w) / 2, y0 = (p.height - h) / 2;
          for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* row = &p.bgr[((std::size_t{y0} + y) * p.width + x0) * 3];
            crop.bgr.insert(crop.bgr.end(), row, row + 3 * w);
          }
          double psnr[6] = {}, best = 0;
          for (std::uint32_t k = 0; k < 6; ++k) {
            double s = 0;
            const std::vector<std::uint8_t> stream = Compress(crop, speeds[k], quality, &s);
            psnr[k] = stream.empty() ? 0 : FifPsnr(crop, stream);
            best = std::max(best, psnr[k]);
            seconds[k] += s;
          }
          for (std::uint32_t k = 0; k < 6; ++k) sum[k] += psnr[k], worst[k] = std::max(worst[k], best - psnr[k]);
          ++crops;
        }
    std::printf("  %7d", quality);
    for (std::uint32_t k = 0; k < 6; ++k)
      std::printf("  %6.2f -%5.2f %5.2f ms", sum[k] / crops, worst[k], 1000 * seconds[k] / crops);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<Picture> pictures;
  for (const std::string& file : ov::ListImageFiles(args, OV_TESTIMAGES_DIR)) {
    Picture p = Load(file);
    if (!p.bgr.empty()) pictures.push_back(std::move(p));
  }
  if (pictures.empty()) return 1;
  Jpeg jpeg;
  if (!jpeg.Available()) std::printf("cjpeg and djpeg not found (package libjpeg-turbo-progs): FIF alone\n");

  std::printf("FIF (speed 1, our decoder) beside JPEG at the same bytes; PSNR in dB; ratios FIF / JPEG:\n"
              "squared error at the same bytes, and bytes at the same PSNR\n");
  std::printf("%-10s %5s | %3s %7s %6s %6s | %3s %7s %6s | %6s %7s %7s\n", "image", "bpp", "q", "bytes", "bpp", "FIF",
              "q", "bytes", "JPEG", "diff", "error x", "bytes x");
  const double rates[3] = {0.25, 0.5, 1.0};
  std::uint32_t within = 0, above = 0;
  double worstError[3] = {0, 0, 0}, worstBytes[3] = {0, 0, 0};
  for (const Picture& p : pictures) {
    for (std::uint32_t r = 0; r < 3; ++r) {
      const double rate = rates[r];
      std::int32_t fq = 0, jq = 0;
      std::size_t jbytes = 0;
      const std::vector<std::uint8_t> stream = FifAtRate(p, rate, &fq);
      if (stream.empty()) return 1;
      const double fif = FifPsnr(p, stream);
      const double bpp = stream.size() * 8.0 / (double(p.width) * p.height);
      std::printf("%-10s %5.2f | %3d %7zu %6.3f %6.2f |", p.name.c_str(), rate, fq, stream.size(), bpp, fif);
      if (jpeg.Available()) {
        jpeg.SetPicture(p);
        const double j = jpeg.AtBytes(p, stream.size(), &jq, &jbytes);
        // Squared error scaled to the same bytes: FIF's and JPEG's byte counts differ a little.
        const double error = std::pow(10.0, (j - fif) / 10.0);
        const std::size_t same = jpeg.AtPsnr(p, fif);
        const double bytes = same > 0 ? double(stream.size()) / double(same) : 0;
        std::printf(" %3d %7zu %6.2f | %+6.2f %6.3fx %6.3fx\n", jq, jbytes, j, fif - j, error, bytes);
        worstError[r] = std::max(worstError[r], error), worstBytes[r] = std::max(worstBytes[r], bytes);
        if (rate == 0.5 && fif >= j - 1.0) ++within;
        if (rate == 0.25 && fif > j) ++above;
      } else {
        std::printf("\n");
      }
      if (rate < 1.0) ShowWhereItGoes(p, stream);
    }
  }
  if (jpeg.Available()) {
    for (std::uint32_t r = 0; r < 3; ++r)
      std::printf("worst at %.2f bpp: FIF's squared error %.3fx JPEG's; FIF's bytes %.3fx JPEG's for the same PSNR\n",
                  rates[r], worstError[r], worstBytes[r]);
    std::printf("images within 1 dB of JPEG at 0.5 bpp (squared error at most 1.259x JPEG's): %u of %zu\n", within,
                pictures.size());
    std::printf("images above JPEG at 0.25 bpp (squared error below JPEG's): %u of %zu\n", above, pictures.size());
  }

  ShowLevelAndColour(pictures);
  ShowSmallPictures(pictures);

  std::printf("\ncompression speed at quality 50 (processor time of the compressing thread)\n");
  double jpegMegapixels = 0, jpegSeconds = 0;
  if (jpeg.Available())
    for (const Picture& p : pictures) {
      double s = 0;
      jpeg.SetPicture(p);
      if (jpeg.Encode(50, &s) == 0) return 1;
      jpegMegapixels += double(p.width) * p.height / 1e6, jpegSeconds += s;
    }
  const double jpegSpeed = jpegSeconds > 0 ? jpegMegapixels / jpegSeconds : 0;
  if (jpegSpeed > 0) std::printf("cjpeg:     %.2f Mpx/s\n", jpegSpeed);
  for (std::int32_t speed : {1, 20, 40, 60, 80, 100}) {
    double megapixels = 0, seconds = 0;
    for (const Picture& p : pictures) {
      double s = 0;
      if (Compress(p, speed, 50, &s).empty()) return 1;
      megapixels += double(p.width) * p.height / 1e6;
      seconds += s;
    }
    const double mpx = megapixels / seconds;
    std::printf("speed %3d: %.2f Mpx/s", speed, mpx);
    if (jpegSpeed > 0) std::printf("  %.3fx cjpeg", mpx / jpegSpeed);
    std::printf("\n");
  }
  return 0;
}
