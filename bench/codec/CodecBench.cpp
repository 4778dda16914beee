// Lossless coding of whole images tile by tile, as the encoder does it: 256 x 256 tiles
// padded to multiples of 8, RGB through the exact reversible colour transform (alpha as a
// plane of its own), the S+P wavelet and the zerotree coder with its tail. Every decoded sample is checked. One CSV
// row per image: bits per pixel from the coded bytes of all planes (before the container)
// and the encode and decode speeds.
//
//   codec [--repeat n] [--pnm folder] [images or folders]   (default: the sample images)
//
// --pnm also writes each image as PGM/PPM, for peers that read those formats.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchImage.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/SPLineTransform.h"
#include "codec/format/WaveletTransform2D.h"
#include "codec/format/ZerotreeCoder.h"
#include "codec/format/tools/TilePlanes.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Tile {
  ov::tiles::TilePlanes planes;
  std::vector<std::vector<std::uint8_t>> coded;
};

}  // namespace

int main(int argc, char** argv) {
  ov::bench::BenchOptions options;
  options.repeat = 5;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i)
    if (!options.Take(argc, argv, &i)) inputs.push_back(argv[i]);
  ov::ZerotreeCoder coder;
  coder.SetSize(ov::tiles::kTileSide, ov::tiles::kTileSide);
  ov::SPLineTransform line;
  ov::WaveletTransform2D wavelet(&line);
  if (coder.Allocate() != 0 || wavelet.Allocate(ov::tiles::kTileSide, ov::tiles::kTileSide) != 0) return 1;

  std::printf("image,width,height,lossless_bpp,encode_mpx_s,decode_mpx_s\n");
  int failures = 0;
  for (const std::string& path : ov::ListImageFiles(inputs, OV_TESTIMAGES_DIR)) {
    ov::ImageFile image;
    std::string error;
    if (!ov::ReadImageFile(path, &image, &error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      ++failures;
      continue;
    }
    options.SavePnm(ov::bench::FromImageFile(ov::ImageName(path), image));
    const int columns = ov::tiles::TileCount(image.width), rows = ov::tiles::TileCount(image.height);
    double bestEncode = 1e30, bestDecode = 1e30;
    std::uint64_t codedBytes = 0;
    bool exact = true;
    for (int run = 0; run < options.repeat; ++run) {
      // Encode: colour transform and padding, wavelet, zerotree coding of every plane.
      std::vector<Tile> tiles;
      const auto encodeStart = Clock::now();
      for (int ty = 0; ty < rows; ++ty) {
        for (int tx = 0; tx < columns; ++tx) {
          Tile tile;
          tile.planes = ov::tiles::CutTile(image, tx, ty);
          std::vector<std::vector<std::int16_t>> work = tile.planes.planes;
          ov::tiles::PlaneRegion planes(work, tile.planes.paddedWidth, tile.planes.paddedHeight);
          wavelet.ForwardAuto(planes.region);
          std::vector<std::unique_ptr<ov::GrowableMemoryStream>> streams;
          std::vector<ov::ByteStream*> pointers;
          for (std::size_t c = 0; c < work.size(); ++c) {
            streams.emplace_back(new (std::nothrow) ov::GrowableMemoryStream());
            pointers.push_back(streams.back().get());
          }
          if (const std::int32_t status = coder.Encode(planes.region, pointers.data())) {
            std::fprintf(stderr, "%s: encoding failed with status %d\n", path.c_str(), static_cast<int>(status));
            return 1;
          }
          for (auto& s : streams) tile.coded.emplace_back(s->buffer, s->buffer + s->size);
          tiles.push_back(std::move(tile));
        }
      }
      bestEncode = std::min(bestEncode, std::chrono::duration<double>(Clock::now() - encodeStart).count());

      // Decode: zerotree decoding, inverse wavelet, inverse colour transform.
      codedBytes = 0;
      std::vector<std::uint8_t> pixels(std::size_t(image.width) * image.height * image.channels);
      const auto decodeStart = Clock::now();
      for (int ty = 0, k = 0; ty < rows; ++ty) {
        for (int tx = 0; tx < columns; ++tx, ++k) {
          Tile& tile = tiles[k];
          const std::int32_t pw = tile.planes.paddedWidth, ph = tile.planes.paddedHeight;
          std::vector<std::vector<std::int16_t>> out(tile.coded.size(), std::vector<std::int16_t>(std::size_t(pw) * ph));
          ov::tiles::PlaneRegion planes(out, pw, ph);
          std::vector<std::unique_ptr<ov::MemoryStream>> streams;
          std::vector<ov::ByteStream*> pointers;
          for (auto& bytes : tile.coded) {
            codedBytes += bytes.size();
            streams.emplace_back(new (std::nothrow) ov::MemoryStream(bytes.data(), static_cast<std::int32_t>(bytes.size())));
            pointers.push_back(streams.back().get());
          }
          if (const std::int32_t status = coder.Decode(pointers.data(), planes.region)) {
            std::fprintf(stderr, "%s: decoding failed with status %d\n", path.c_str(), static_cast<int>(status));
            return 1;
          }
          wavelet.InverseAuto(planes.region);
          for (int y = 0; y < tile.planes.height; ++y) {
            std::uint8_t* row = pixels.data() + (std::size_t(ty) * ov::tiles::kTileSide + y) * image.width * image.channels;
            for (int x = 0; x < tile.planes.width; ++x) {
              std::uint8_t* p = row + (std::size_t(tx) * ov::tiles::kTileSide + x) * image.channels;
              const std::size_t i = std::size_t(y) * pw + x;
              std::int16_t samples[4];
              for (std::size_t c = 0; c < out.size(); ++c) samples[c] = out[c][i];
              ov::tiles::PlanePixel(image, samples, p);
            }
          }
        }
      }
      bestDecode = std::min(bestDecode, std::chrono::duration<double>(Clock::now() - decodeStart).count());
      if (pixels != image.samples) exact = false;
    }
    const double mpx = double(image.width) * image.height / 1e6;
    std::printf("%s,%d,%d,%.4f,%.2f,%.2f\n", ov::ImageName(path).c_str(), image.width, image.height,
                codedBytes * 8.0 / (double(image.width) * image.height), mpx / bestEncode, mpx / bestDecode);
    if (!exact) {
      std::fprintf(stderr, "%s: decoding did not give back every sample\n", path.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
