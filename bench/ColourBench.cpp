// The exact reversible colour transform between an interleaved 8-bit RGB image and planar
// Yuv16, each way and there and back, against memcpy of the RGB image's bytes (4096 x
// 4096); and the time to build the inverse colour maps of a 256-colour palette.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/RatioReporter.h"
#include "pixels/InterleavedStore.h"
#include "pixels/Palette.h"
#include "pixels/PlanarStore.h"
#include "pixels/StaticConverters.h"

namespace {

constexpr int kSide = 4096;
constexpr std::size_t kPixels = std::size_t{kSide} * kSide;

struct Images {
  ov::InterleavedStore rgb{3, 8, kSide * kSide}, back{3, 8, kSide * kSide};
  ov::PlanarStore yuv{3, -9, kSide * kSide};
  ov::PixelRegion rgbRegion, backRegion, yuvRegion;
  Images() {
    if (rgb.Allocate() || back.Allocate() || yuv.Allocate()) std::abort();
    std::mt19937 random(3);
    for (std::size_t i = 0; i < kPixels * 3; ++i) rgb.plane.data[i] = static_cast<std::uint8_t>(random());
    std::memset(back.plane.data, 0, kPixels * 3);
    yuv.Fill(0);
    const ov::Rect all(0, 0, kSide, kSide);
    rgbRegion.SetOverStore(all, &rgb);
    backRegion.SetOverStore(all, &back);
    yuvRegion.SetOverStore(all, &yuv);
  }
};

Images& Shared() {
  static Images images;
  return images;
}

void Count(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels * 3);
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

void Memcpy(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    std::memcpy(im.back.plane.data, im.rgb.plane.data, kPixels * 3);
    benchmark::ClobberMemory();
  }
  Count(state);
}

void Forward(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    ov::ConvertRgb8ToYuv16::Shared()->RunFitted(im.rgbRegion, im.yuvRegion);
    benchmark::ClobberMemory();
  }
  Count(state);
}

void Inverse(benchmark::State& state) {
  Images& im = Shared();
  ov::ConvertRgb8ToYuv16::Shared()->RunFitted(im.rgbRegion, im.yuvRegion);
  for (auto _ : state) {
    ov::ConvertYuv16ToRgb8::Shared()->RunFitted(im.yuvRegion, im.backRegion);
    benchmark::ClobberMemory();
  }
  Count(state);
  if (std::memcmp(im.back.plane.data, im.rgb.plane.data, kPixels * 3) != 0) state.SkipWithError("not exact");
}

void RoundTrip(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    ov::ConvertRgb8ToYuv16::Shared()->RunFitted(im.rgbRegion, im.yuvRegion);
    ov::ConvertYuv16ToRgb8::Shared()->RunFitted(im.yuvRegion, im.backRegion);
    benchmark::ClobberMemory();
  }
  Count(state);
}

// An 8 x 8 x 4 lattice of colours spread over the cube.
void LoadLattice(ov::Palette& p) {
  p.count = 256;
  if (p.AllocateEntries()) std::abort();
  for (std::uint32_t i = 0; i < 256; ++i)
    p.entries[i] = ov::PaletteEntry((i & 7) * 36 + 2, ((i >> 3) & 7) * 36 + 5, (i >> 6) * 80 + 10);
}

template <int (ov::Palette::*Build)()>
void BuildMap(benchmark::State& state) {
  ov::Palette p;
  LoadLattice(p);
  for (auto _ : state) {
    if ((p.*Build)() != 0) state.SkipWithError("no map");
    benchmark::DoNotOptimize(p.rgbMap);
    p.FreeMaps();
  }
}

BENCHMARK(BuildMap<&ov::Palette::BuildRgbMap>)->Name("palette/rgb_map_256_colours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildMap<&ov::Palette::BuildYuvMap>)->Name("palette/yuv_map_256_colours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy)->Name("rct/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Forward)->Name("rct/rgb8_to_yuv16")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Inverse)->Name("rct/yuv16_to_rgb8")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RoundTrip)->Name("rct/there_and_back")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return ov::bench::RunWithRatios(argc, argv, "memcpy"); }
