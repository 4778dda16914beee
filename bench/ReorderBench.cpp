// Progressive reordering of a picture's code: the one-pass gather against the in-place
// rotation of each section, on synthetic codes of 16, 64 and 256 regions of three
// channels (every section 0..600 bits, a fifth of them empty; about 2.3 KB a region).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "compressor/interface/AllocationTracker.h"
#include "compressor/stream/BitSectionIndex.h"
#include "tests/compressor/InPlaceReorder.h"
#include "tests/compressor/SyntheticSections.h"

namespace {

using namespace ov::fxenc;

struct Picture {
  std::unique_ptr<AllocationTracker> tracker = std::make_unique<AllocationTracker>();
  BitSectionIndex* index = nullptr;
  std::vector<std::uint8_t> code;
  std::uint32_t codeBytes = 0;

  explicit Picture(std::uint32_t regions) {
    BitSectionIndex::Create(*tracker, 5, regions, 3, true, &index);
    testing::SectionLengths lengths;
    lengths.maxBits = 600;
    codeBytes = testing::WriteSyntheticPicture(*index, code, regions, lengths);
  }
};

void Gather(benchmark::State& state, std::uint32_t regions) {
  Picture picture(regions);
  std::vector<std::uint8_t> work;
  std::vector<std::uint32_t> levelBytes(regions * 5), totals(5);
  for (auto _ : state) {
    state.PauseTiming();
    work = picture.code;
    state.ResumeTiming();
    if (picture.index->ReorderProgressive(work.data(), work.size(), levelBytes.data(), totals.data()) != 0)
      state.SkipWithError("reorder failed");
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * picture.codeBytes);
}

void InPlace(benchmark::State& state, std::uint32_t regions) {
  Picture picture(regions);
  std::vector<std::uint8_t> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = picture.code;
    state.ResumeTiming();
    benchmark::DoNotOptimize(testing::InPlaceReorder(*picture.index, work.data(), work.size()).totalBits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * picture.codeBytes);
}

}  // namespace

int main(int argc, char** argv) {
  for (std::uint32_t regions : {16u, 64u, 256u}) {
    const std::string group = "regions" + std::to_string(regions);
    benchmark::RegisterBenchmark((group + "/inplace").c_str(), InPlace, regions)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((group + "/gather").c_str(), Gather, regions)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  // Reported as the in-place walk's time over the gather's: how many times faster the gather is.
  return ov::bench::RunWithRatios(argc, argv, "gather");
}
