// Decoding through the codec's handle interface, as the format plug-in opens a picture:
// lossless files of the sample images and of a 4000 x 3500 RGB mosaic tiled from them
// (written in memory as the encoder lays them out), decoded whole into one interleaved
// buffer at full size, 1/2 and 1/4; at 1/4 also from only the bytes that VXLGStartDecode
// says that size needs (time, and PSNR against the whole file's 1/4); and the sample images
// opened at 4x with HQ, fast and turbo, band by band. One CSV row per image; speeds in
// megapixels of source per second, the best of --repeat runs.
//
//   vxl_decode [--repeat n] [--pnm folder] [--no-mosaic] [--no-enlarge] [images or folders]
//
// --pnm writes each image as PGM/PPM, for peers that read those formats.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchImage.h"
#include "codec/engine/DecoderInterface.h"
#include "tests/support/VxlTestFile.h"

namespace {

using ov::bench::BenchImage;
using ov::bench::BestSeconds;
using ov::bench::Psnr;
using ov::testing::TestFile;
using ov::testing::TestImage;
using ov::testing::WrittenFile;

template <class Block>
Block NewBlock() {
  Block block{};
  block.size = static_cast<std::int32_t>(sizeof(Block));
  return block;
}

// The lossless file, with its progress table, as the encoder lays it out.
bool WriteLossless(const BenchImage& image, WrittenFile* written) {
  TestFile file;
  TestImage t;
  t.model = image.channels == 3 ? ov::ModelRgb : ov::ModelGray8;
  t.rect = ov::Rect(0, 0, image.height, image.width);
  t.channels.assign(static_cast<std::size_t>(image.channels),
                    std::vector<std::uint16_t>(static_cast<std::size_t>(image.width) * image.height));
  for (std::size_t i = 0; i < t.channels[0].size(); ++i)
    for (std::int32_t c = 0; c < image.channels; ++c)
      t.channels[static_cast<std::size_t>(c)][i] = image.samples[i * static_cast<std::size_t>(image.channels) + c];
  file.images.push_back(std::move(t));
  file.progressTable = true;
  return ov::testing::WriteTestFile(file, written) == 0;
}

struct Decoded {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> samples;  // interleaved
  std::uint32_t bytesNeeded = 0;
};

// One whole decode through the interface into one interleaved buffer, band by band when
// asked (the band's rows then go to their place in the picture). 0, or the first failing
// code.
std::int32_t Decode(const std::uint8_t* bytes, std::size_t size, std::int32_t channels, std::int32_t width,
                    std::int32_t height, std::int32_t scaleCode, bool bands, Decoded* out) {
  std::int32_t handle = 0;
  if (std::int32_t r = VXLGOpenDecoder(&handle)) return r;
  std::int32_t r = 0;
  VXLGInputParams input = NewBlock<VXLGInputParams>();
  input.data = bytes;
  input.byteCount = static_cast<std::uint32_t>(size);
  VXLGFileInfo file = NewBlock<VXLGFileInfo>();
  VXLGDecodeParams p = NewBlock<VXLGDecodeParams>();
  p.imageIndex = 0;
  p.outputWidth = width;
  p.outputHeight = height;
  p.pixelFormat = 0x2100u | (channels == 3 ? 0u : 14u);
  p.partial = 1;
  p.scaleMethod = scaleCode;
  p.bandMode = bands ? 1 : 0;
  if ((r = VXLGSetDecoderInput(handle, &input)) == 0 && (r = VXLGGetFileInfo(handle, &file)) == 0 &&
      (r = VXLGStartDecode(handle, &p)) == 0) {
    out->width = width;
    out->height = height;
    out->bytesNeeded = p.bytesNeeded;
    out->samples.resize(static_cast<std::size_t>(width) * height * channels);
    // Bands go into a buffer of the full band's size, one band at a time.
    const std::int32_t stride = (bands ? p.fullWidth : width) * channels;
    std::vector<std::uint8_t> band;
    if (bands) band.resize(static_cast<std::size_t>(stride) * p.fullHeight);
    ov::Rect current = ov::Rect::FromOriginSize(ov::Point{p.deliveredX, p.deliveredY}, p.deliveredWidth,
                                                p.deliveredHeight);
    void* planes[1] = {bands ? band.data() : out->samples.data()};
    VXLGDecodeStepParams step = NewBlock<VXLGDecodeStepParams>();
    step.planes = planes;
    step.strides = &stride;
    step.stepMode = 2;
    while ((r = VXLGDecodeStep(handle, &step)) == 0) {
      const bool finished = step.percent == 100, next = step.nextWidth > 0 && step.nextHeight > 0;
      if (bands && (finished || next)) {
        for (std::int32_t y = 0; y < current.Height(); ++y)
          std::copy_n(band.data() + static_cast<std::size_t>(y) * stride, current.Width() * channels,
                      out->samples.data() + (static_cast<std::size_t>(current.top + y) * width + current.left) * channels);
        if (next) current = ov::Rect::FromOriginSize(ov::Point{step.nextX, step.nextY}, step.nextWidth, step.nextHeight);
      }
      if (finished) break;
    }
  }
  VXLGEndDecode(handle);
  VXLGCloseDecoder(handle);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  ov::bench::BenchOptions options;
  bool mosaic = true, enlarging = true;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    if (options.Take(argc, argv, &i)) continue;
    const std::string arg = argv[i];
    if (arg == "--no-mosaic") {
      mosaic = false;
    } else if (arg == "--no-enlarge") {
      enlarging = false;
    } else {
      inputs.push_back(arg);
    }
  }
  std::vector<BenchImage> images;
  if (!ov::bench::LoadBenchImages(inputs, &images)) return 1;
  if (mosaic && !images.empty()) images.push_back(ov::bench::Mosaic(images));

  std::printf(
      "image,width,height,channels,bytes,full_mpx_s,half_mpx_s,quarter_mpx_s,prefix_bytes,prefix_mpx_s,prefix_psnr,"
      "hq4x_mpx_s,fast4x_mpx_s,turbo4x_mpx_s\n");
  for (const BenchImage& image : images) {
    options.SavePnm(image);
    WrittenFile written;
    if (!WriteLossless(image, &written)) {
      std::fprintf(stderr, "%s: writing failed\n", image.name.c_str());
      return 1;
    }
    const std::uint8_t* bytes = written.bytes.data();
    const std::size_t size = written.bytes.size();
    const double mpx = double(image.width) * image.height / 1e6;
    const std::int32_t w = image.width, h = image.height, c = image.channels;
    // The scaled sizes as opj_decompress -r gives them (rounded up).
    const std::int32_t w2 = (w + 1) / 2, h2 = (h + 1) / 2, w4 = (w + 3) / 4, h4 = (h + 3) / 4;
    const int runs = image.name == "mosaic" ? std::min(options.repeat, 2) : options.repeat;

    Decoded full, quarter;
    double seconds[3];
    seconds[0] = BestSeconds(runs, [&] { return Decode(bytes, size, c, w, h, 0, false, &full); });
    if (seconds[0] > 0 && full.samples != image.samples) {
      std::fprintf(stderr, "%s: the lossless decode differs from the source\n", image.name.c_str());
      return 1;
    }
    Decoded half;
    seconds[1] = BestSeconds(runs, [&] { return Decode(bytes, size, c, w2, h2, 0, false, &half); });
    seconds[2] = BestSeconds(runs, [&] { return Decode(bytes, size, c, w4, h4, 0, false, &quarter); });
    // 1/4 from the prefix the decoder asks for at that size.
    Decoded fromPrefix;
    const std::size_t needed = std::min<std::size_t>(quarter.bytesNeeded == 0 ? size : quarter.bytesNeeded, size);
    const double prefixSeconds =
        BestSeconds(runs, [&] { return Decode(bytes, needed, c, w4, h4, 0, false, &fromPrefix); });
    // 4x, band by band, with each speed (sample images only).
    double enlarge[3] = {0, 0, 0};
    if (enlarging && image.name != "mosaic") {
      const std::int32_t codes[3] = {0, 32, 16};  // HQ, fast, turbo
      for (int k = 0; k < 3; ++k) {
        Decoded big;
        enlarge[k] = BestSeconds(1, [&] { return Decode(bytes, size, c, 4 * w, 4 * h, codes[k], true, &big); });
      }
    }
    for (double s : seconds)
      if (s <= 0) {
        std::fprintf(stderr, "%s: decoding failed\n", image.name.c_str());
        return 1;
      }
    auto speed = [&](double s) { return s > 0 ? mpx / s : 0.0; };
    std::printf("%s,%d,%d,%d,%zu,%.3f,%.3f,%.3f,%zu,%.3f,%.3f,%.3f,%.3f,%.3f\n", image.name.c_str(), w, h, c, size,
                speed(seconds[0]), speed(seconds[1]), speed(seconds[2]), needed, speed(prefixSeconds),
                prefixSeconds > 0 ? Psnr(fromPrefix.samples.data(), quarter.samples.data(), fromPrefix.samples.size())
                                  : 0.0,
                speed(enlarge[0]), speed(enlarge[1]), speed(enlarge[2]));
    std::fflush(stdout);
  }
  return 0;
}
