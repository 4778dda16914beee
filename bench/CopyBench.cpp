// The block and oriented copiers against memcpy of the same bytes, on a 4096 x 4096
// three-channel 8-bit interleaved image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/RgbStores.h"
#include "pixels/BlockCopier.h"
#include "pixels/InterleavedStore.h"
#include "pixels/OrientedCopier.h"
#include "pixels/PlanarStore.h"

namespace {

constexpr int kSide = ov::bench::kStoreSide;

ov::bench::RgbStores& Shared() {
  // Filled once with i * 7 cut to 8 bits, a fixed pattern that needs no random generator.
  static ov::bench::RgbStores images(8, [](std::uint8_t* data, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  });
  return images;
}

// Counts three bytes per pixel of the kSide-square image for every copier, the planar target
// included, so all rates compare with memcpy.
void Bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide * 3);
}

void Memcpy(benchmark::State& state) {
  ov::bench::RgbStores& im = Shared();
  for (auto _ : state) {
    // Copies the whole interleaved image, kSide x kSide pixels of three bytes each, as the floor
    // the copiers are measured against.
    std::memcpy(im.target.plane.data, im.source.plane.data, std::size_t{kSide} * kSide * 3);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

void BlockCopy(benchmark::State& state) {
  ov::bench::RgbStores& im = Shared();
  for (auto _ : state) {
    ov::GetBlockCopier(1)->RunFitted(im.sourceRegion, im.targetRegion);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

void BlockCopyToPlanar(benchmark::State& state) {
  ov::bench::RgbStores& im = Shared();
  for (auto _ : state) {
    // Same source as BlockCopy but written into the planar store, so the two rows show what
    // deinterleaving costs.
    ov::GetBlockCopier(1)->RunFitted(im.sourceRegion, im.planarRegion);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

void OrientedCopy(benchmark::State& state) {
  ov::bench::RgbStores& im = Shared();
  // range(0) comes from DenseRange(0, 7) below: one run for each of the eight orientation values.
  const int o = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ov::GetOrientedCopier(1).Run(im.sourceRegion, o, im.targetRegion);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

BENCHMARK(Memcpy)->Name("copy/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BlockCopy)->Name("copy/block")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BlockCopyToPlanar)->Name("copy/block_interleaved_to_planar")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OrientedCopy)->Name("copy/oriented")->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// memcpy is the baseline the other rows are reported against as ratios.
int main(int argc, char** argv) { return ov::bench::RunWithRatios(argc, argv, "memcpy"); }
