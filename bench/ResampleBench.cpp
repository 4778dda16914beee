// Every resampling method on a 4096 x 4096 8-bit plane, reduced by 0.7 and enlarged by
// 1.9, in output megapixels per second (the "Mpx/s" counter). The fixed-point filters run
// twice, with the packed and with the plain passes; the ratio table gives packed time
// over plain time (below 1 means the packed passes are faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "bench/RatioReporter.h"
#include "pixels/PlaneStore.h"
#include "scaling/PackedPasses.h"
#include "scaling/ResamplerFactory.h"

namespace {

constexpr std::int32_t kSide = 4096;

// A picture with smooth gradients, edges and fine texture, so no pass meets only flat data.
struct Source {
  ov::PlaneStore store{8, kSide * kSide};
  ov::PixelRegion region;
  Source() {
    if (store.Allocate() != 0) std::abort();
    std::uint32_t noise = 12345;
    for (std::int32_t y = 0; y < kSide; ++y)
      for (std::int32_t x = 0; x < kSide; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const double v = 128 + 80 * std::sin(x * 0.01) * std::cos(y * 0.013) + ((x / 64 + y / 64) % 2 ? 30 : -30) +
                         static_cast<double>(noise >> 28) - 8;
        store.data[std::size_t(y) * kSide + x] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    region.SetOverStore(ov::Rect(0, 0, kSide, kSide), &store);
  }
};

Source& SharedSource() {
  static Source source;
  return source;
}

void Resize(benchmark::State& state, std::uint32_t method, double factor, ov::packed_pass_control::Mode passes) {
  Source& source = SharedSource();
  const std::int32_t side = static_cast<std::int32_t>(std::lround(kSide * factor));
  ov::PlaneStore targetStore(8, side * side);
  if (targetStore.Allocate() != 0) std::abort();
  ov::PixelRegion target;
  target.SetOverStore(ov::Rect(0, 0, side, side), &targetStore);

  ov::packed_pass_control::Force(passes);
  ov::HeldOperation<ov::PixelOperation> op(ov::CreateResampler(method, 1));
  if (!op || (op->NeedsSetup() && op->Setup(source.region.rect, target.rect) != 0)) {
    state.SkipWithError("out of memory");
    return;
  }
  // Run, not RunFitted: the area average and the bilinear resampler enlarge only there.
  // One run first: working memory is kept between runs, so the steady state is measured,
  // not the first touch of freshly mapped pages.
  if (op->Run(source.region, target) != 0) state.SkipWithError("out of memory");
  for (auto _ : state) {
    if (op->Run(source.region, target) != 0) state.SkipWithError("out of memory");
    benchmark::ClobberMemory();
  }
  ov::packed_pass_control::Force(ov::packed_pass_control::Mode::Automatic);
  state.counters["Mpx/s"] = benchmark::Counter(double(side) * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void Register() {
  using Mode = ov::packed_pass_control::Mode;
  struct Method { const char* name; std::uint32_t method; bool hasPackedPasses; };
  const Method methods[] = {{"AreaAverage", ov::ResampleAreaAverage, false},
                            {"Bilinear", ov::ResampleBilinear, false},
                            {"Cubic", ov::ResampleCubic, false},
                            {"CubicFixed", ov::ResampleCubicFixed, true},
                            {"ShortCubic", ov::ResampleShortCubic, false},
                            {"ShortCubicFixed", ov::ResampleShortCubicFixed, true},
                            {"Gaussian", ov::ResampleGaussian, false}};
  for (double factor : {0.7, 1.9}) {
    for (const Method& m : methods) {
      const std::string group = std::string(m.name) + (factor < 1 ? "@0.7" : "@1.9");
      const auto add = [&](const char* variant, Mode passes) {
        benchmark::RegisterBenchmark((group + "/" + variant).c_str(),
                                     [=](benchmark::State& s) { Resize(s, m.method, factor, passes); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      };
      add("plain", Mode::Plain);
      if (m.hasPackedPasses && ov::CanRunPackedPasses()) add("packed", Mode::Packed);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return ov::bench::RunWithRatios(argc, argv, "plain");
}
