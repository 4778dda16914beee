// The block and oriented copiers against memcpy of the same bytes, on a 4096 x 4096
// three-channel 8-bit interleaved image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/RatioReporter.h"
#include "pixels/BlockCopier.h"
#include "pixels/InterleavedStore.h"
#include "pixels/OrientedCopier.h"
#include "pixels/PlanarStore.h"

namespace {

constexpr int kSide = 4096;

struct Images {
  ov::InterleavedStore source{3, 8, kSide * kSide}, target{3, 8, kSide * kSide};
  ov::PlanarStore planar{3, 8, kSide * kSide};
  ov::PixelRegion sourceRegion, targetRegion, planarRegion;
  Images() {
    if (source.Allocate() || target.Allocate() || planar.Allocate()) std::abort();
    for (std::size_t i = 0; i < std::size_t{kSide} * kSide * 3; ++i) source.plane.data[i] = static_cast<std::uint8_t>(i * 7);
    std::memset(target.plane.data, 0, std::size_t{kSide} * kSide * 3);
    planar.Fill(0);
    const ov::Rect all(0, 0, kSide, kSide);
    sourceRegion.SetOverStore(all, &source);
    targetRegion.SetOverStore(all, &target);
    planarRegion.SetOverStore(all, &planar);
  }
};

Images& Shared() {
  static Images images;
  return images;
}

void Bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide * 3);
}

void Memcpy(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    std::memcpy(im.target.plane.data, im.source.plane.data, std::size_t{kSide} * kSide * 3);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

void BlockCopy(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    ov::GetBlockCopier(1)->RunFitted(im.sourceRegion, im.targetRegion);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

void BlockCopyToPlanar(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    ov::GetBlockCopier(1)->RunFitted(im.sourceRegion, im.planarRegion);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

void OrientedCopy(benchmark::State& state) {
  Images& im = Shared();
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

int main(int argc, char** argv) { return ov::bench::RunWithRatios(argc, argv, "memcpy"); }
