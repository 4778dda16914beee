// The exact reversible colour transform between an interleaved 8-bit RGB image and planar
// Yuv16, each way and there and back, against memcpy of the RGB image's bytes (4096 x
// 4096); the time to build the inverse colour maps of a 256-colour palette; and a photograph
// (astronaut, 512 x 512) in 8-bit RGB to Indexed8 with error diffusion into the 256-colour
// palette the octree builder makes for it, in 128 x 64 rects, against memcpy of its bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/RgbStores.h"
#include "pixels/ConverterRegistry.h"
#include "pixels/DitherErrorRows.h"
#include "pixels/InterleavedStore.h"
#include "pixels/Palette.h"
#include "pixels/PaletteBuilder.h"
#include "platform/imagefile/ImageFile.h"
#include "pixels/PlanarStore.h"
#include "pixels/StaticConverters.h"

namespace {

constexpr std::size_t kPixels = ov::bench::kStorePixels;

// Random RGB samples; the Yuv16 planes take 9 signed bits.
ov::bench::RgbStores& Shared() {
  // Built once on first use with a fixed seed, so every benchmark and every run sees the same
  // samples.
  static ov::bench::RgbStores images(-9, [](std::uint8_t* data, std::size_t bytes) {
    std::mt19937 random(3);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(random());
  });
  return images;
}

// Bytes are counted as three per pixel, the size of the RGB side, whichever direction is timed, so
// the byte rates of all rct benchmarks compare directly.
void Count(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels * 3);
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

void Memcpy(benchmark::State& state) {
  ov::bench::RgbStores& im = Shared();
  for (auto _ : state) {
    std::memcpy(im.target.plane.data, im.source.plane.data, kPixels * 3);
    // ClobberMemory keeps the copy from being dropped as unused.
    benchmark::ClobberMemory();
  }
  Count(state);
}

void Forward(benchmark::State& state) {
  ov::bench::RgbStores& im = Shared();
  for (auto _ : state) {
    ov::ConvertRgb8ToYuv16::Shared()->RunFitted(im.sourceRegion, im.planarRegion);
    benchmark::ClobberMemory();
  }
  Count(state);
}

void Inverse(benchmark::State& state) {
  ov::bench::RgbStores& im = Shared();
  // Fills the planes once before timing, so the inverse decodes real forward output.
  ov::ConvertRgb8ToYuv16::Shared()->RunFitted(im.sourceRegion, im.planarRegion);
  for (auto _ : state) {
    ov::ConvertYuv16ToRgb8::Shared()->RunFitted(im.planarRegion, im.targetRegion);
    benchmark::ClobberMemory();
  }
  Count(state);
  // Checked after timing: the decoded RGB must match the source byte for byte, or the benchmark
  // reports an error.
  if (std::memcmp(im.target.plane.data, im.source.plane.data, kPixels * 3) != 0) state.SkipWithError("not exact");
}

void RoundTrip(benchmark::State& state) {
  ov::bench::RgbStores& im = Shared();
  for (auto _ : state) {
    ov::ConvertRgb8ToYuv16::Shared()->RunFitted(im.sourceRegion, im.planarRegion);
    ov::ConvertYuv16ToRgb8::Shared()->RunFitted(im.planarRegion, im.targetRegion);
    benchmark::ClobberMemory();
  }
  Count(state);
}

// An 8 x 8 x 4 lattice of colours spread over the cube.
void LoadLattice(ov::Palette& p) {
  p.count = 256;
  if (p.AllocateEntries()) std::abort();
  // The low three bits of i pick red (2 to 254 in steps of 36), the next three pick green, and the
  // top two pick blue (10, 90, 170, 250).
  for (std::uint32_t i = 0; i < 256; ++i)
    p.entries[i] = ov::PaletteEntry((i & 7) * 36 + 2, ((i >> 3) & 7) * 36 + 5, (i >> 6) * 80 + 10);
}

template <int (ov::Palette::*Build)()>
void BuildMap(benchmark::State& state) {
  ov::Palette p;
  LoadLattice(p);
  for (auto _ : state) {
    // A nonzero return counts as failure. The maps are freed every round, so each iteration builds
    // them from nothing.
    if ((p.*Build)() != 0) state.SkipWithError("no map");
    benchmark::DoNotOptimize(p.rgbMap);
    p.FreeMaps();
  }
}

// The photograph and a palette made for it; a smooth gradient when the file is missing.
struct Photo {
  ov::ImageFile file;
  ov::InterleavedStore* rgb = nullptr;
  ov::PixelRegion region;
  ov::Palette palette;
  Photo() {
    std::string error;
    // The gradient is used both when the file cannot be read and when it does not have 3 channels.
    // Red is half the column, green adds a quarter of the row and blue half of it, and the sum is
    // cut to 8 bits by the cast.
    if (!ov::ReadImageFile(std::string(OV_TESTIMAGES_DIR) + "/astronaut.png", &file, &error) || file.channels != 3) {
      file.width = file.height = 512;
      file.channels = 3;
      file.samples.resize(512 * 512 * 3);
      for (int i = 0; i < 512 * 512; ++i)
        for (int c = 0; c < 3; ++c) file.samples[3 * i + c] = static_cast<std::uint8_t>((i % 512) / 2 + c * (i / 512) / 4);
    }
    // Created after any fallback, so it is given the final samples' buffer and pixel count.
    rgb = new (std::nothrow) ov::InterleavedStore(3, 8, file.width * file.height, file.samples.data());
    region.SetOverStore(ov::Rect(0, 0, file.height, file.width), rgb);
    palette.count = 256;
    if (palette.AllocateEntries()) std::abort();
    // Every entry starts black and marked EntryFree before the builder emits into the palette.
    for (int i = 0; i < 256; ++i) palette.entries[i] = ov::PaletteEntry(0, 0, 0, ov::EntryFree);
    ov::HeldOperation<ov::PaletteBuilder> builder(ov::CreatePaletteBuilder(ov::Rgb8));
    builder->SetMaxColors(256);
    // EmitPalette runs only after Add succeeds; if either fails the program ends, since there
    // would be nothing to benchmark.
    if (builder->Add(region) || builder->EmitPalette(&palette)) std::abort();
  }
  ~Photo() { delete rgb; }
  std::int64_t Pixels() const { return std::int64_t{file.width} * file.height; }
};

Photo& SharedPhoto() {
  static Photo photo;
  return photo;
}

void CountPhoto(benchmark::State& state) {
  const double pixels = static_cast<double>(SharedPhoto().Pixels());
  // Counted as the photo's RGB input bytes, three per pixel, for the memcpy and for both
  // conversions.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels * 3));
  state.counters["Mpx/s"] = benchmark::Counter(state.iterations() * pixels / 1e6, benchmark::Counter::kIsRate);
}

void PhotoMemcpy(benchmark::State& state) {
  Photo& photo = SharedPhoto();
  std::vector<std::uint8_t> copy(photo.file.samples.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), photo.file.samples.data(), copy.size());
    benchmark::ClobberMemory();
  }
  CountPhoto(state);
}

template <int kTarget, bool kDither>
void ToIndexed(benchmark::State& state) {
  Photo& photo = SharedPhoto();
  const int w = photo.file.width, h = photo.file.height;
  ov::HeldOperation<ov::PixelConverter> converter(ov::GetConverter(ov::Rgb8, kTarget));
  if (converter->SetPalettes(nullptr, &photo.palette) != 0) std::abort();
  ov::PlaneStore indexed(8, w * h);
  if (indexed.Allocate()) std::abort();
  ov::PixelRegion target;
  target.SetOverStore(ov::Rect(0, 0, h, w), &indexed);
  ov::DitherErrorRows rows;
  rows.channelCount = 3;
  rows.SetDepth(8);
  rows.fullWidth = w;
  rows.fullHeight = h;
  // The error rows span the whole photo but are sized for the 128 x 64 rects the loop below
  // visits.
  rows.rectWidth = 128;
  rows.rectHeight = 64;
  if (rows.Allocate()) std::abort();
  rows.converter = converter.get();
  for (auto _ : state) {
    // Reset at the start of every iteration, so each pass over the photo starts in the same state.
    rows.ResetRect();
    for (int top = 0; top < h; top += 64)
      for (int left = 0; left < w; left += 128) {
        // Rects are visited row by row, left to right, and clipped at the right and bottom edges;
        // a 512 x 512 photo gives 4 x 8 = 32 unclipped rects.
        const ov::Rect r(top, left, top + 64 < h ? top + 64 : h, left + 128 < w ? left + 128 : w);
        // Only the dithered variant begins each rect in the error rows; the undithered one only
        // converts.
        if (kDither && rows.BeginRect(r) != 0) state.SkipWithError("rect");
        converter->RunFitted(photo.region.SubRegion(r), target.SubRegion(r));
      }
    benchmark::ClobberMemory();
  }
  CountPhoto(state);
}

// The palette map builds are timed in microseconds of CPU time; the conversions below use
// wall-clock time.
BENCHMARK(BuildMap<&ov::Palette::BuildRgbMap>)->Name("palette/rgb_map_256_colours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildMap<&ov::Palette::BuildYuvMap>)->Name("palette/yuv_map_256_colours")->Unit(benchmark::kMicrosecond);
BENCHMARK(PhotoMemcpy)->Name("dither/memcpy")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ToIndexed<ov::Indexed8Dithered, true>)
    ->Name("dither/rgb8_to_indexed8_dithered")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(ToIndexed<ov::Indexed8, false>)->Name("dither/rgb8_to_indexed8")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Memcpy)->Name("rct/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Forward)->Name("rct/rgb8_to_yuv16")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Inverse)->Name("rct/yuv16_to_rgb8")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RoundTrip)->Name("rct/there_and_back")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Both copy baselines have names ending in memcpy, the name given here for the ratios.
int main(int argc, char** argv) { return ov::bench::RunWithRatios(argc, argv, "memcpy"); }
