// Extracting every plane of every tile of an 8192 x 8192 RGB file in 256 x 256 tiles
// (synthetic zerotree-like plane data, 9 passes per plane), through the reader's run
// index against the multiplexer's reference walk. Time is reported per megabyte of plane
// data, and as a ratio to the walk.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/RatioReporter.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "codec/format/VxlWriterFacade.h"

namespace {

using namespace ov;

constexpr std::uint32_t kSide = 8192, kTile = 256, kTilesPerRow = kSide / kTile, kTiles = kTilesPerRow * kTilesPerRow;
constexpr std::uint16_t kPlanes = 3;
constexpr std::uint32_t kPasses = 9;

struct File {
  std::vector<std::uint8_t> bytes;
  std::uint64_t planeBytes = 0;
};

// Pass sizes grow roughly geometrically, as bit planes do, with a spread from tile to tile.
File Build() {
  std::mt19937 rng(2024);
  VxlWriterFacade w;
  if (w.CreateWriter()) std::abort();
  FileInfoRecord file;
  file.imageCount = 1;
  file.version = 9;
  if (w.BeginFile(&file)) std::abort();
  ImageInfoRecord info;
  info.rect = Rect(0, 0, kSide, kSide);
  info.tileCount = kTiles;
  info.format.Init(ModelRgb, 0);
  info.paletteIndex = -1;
  if (w.SetImage(0, &info)) std::abort();
  File out;
  for (std::uint32_t t = 0; t < kTiles; ++t) {
    TileRecord tile;
    const std::int32_t x = static_cast<std::int32_t>((t % kTilesPerRow) * kTile);
    const std::int32_t y = static_cast<std::int32_t>((t / kTilesPerRow) * kTile);
    tile.rect = Rect(y, x, y + static_cast<std::int32_t>(kTile), x + static_cast<std::int32_t>(kTile));
    tile.paddedWidth = tile.paddedHeight = kTile;
    tile.planeCount = kPlanes;
    tile.method = MethodZerotree;
    if (w.SetTile(0, t, &tile)) std::abort();
    ByteStream* streams[kPlanes];
    std::uint32_t counts[kPlanes];
    std::uint32_t sizes[kPlanes][kPasses];
    const std::uint32_t* sizeRows[kPlanes];
    const double detail = 0.4 + (rng() % 1000) / 600.0;  // busy and quiet tiles
    for (std::uint16_t p = 0; p < kPlanes; ++p) {
      std::uint32_t total = 0;
      for (std::uint32_t k = 0; k < kPasses; ++k) {
        const double base = 30.0 * (1u << k) * detail * (p == 0 ? 1.0 : 0.6);
        sizes[p][k] = static_cast<std::uint32_t>(base * (0.7 + (rng() % 600) / 1000.0));
        total += sizes[p][k];
      }
      auto* s = new (std::nothrow) GrowableMemoryStream();
      std::vector<std::uint8_t> data(total);
      for (auto& b : data) b = static_cast<std::uint8_t>(rng());
      std::uint32_t length = total;
      if (s->Write(data.data(), &length)) std::abort();
      streams[p] = s;
      counts[p] = kPasses;
      sizeRows[p] = sizes[p];
      out.planeBytes += total;
    }
    if (w.SetTilePlanes(0, t, streams, counts, sizeRows)) std::abort();
  }
  std::uint32_t total = 0;
  if (w.GetTotalSize(&total)) std::abort();
  out.bytes.resize(total);
  MemoryStream sink(out.bytes.data(), static_cast<std::int32_t>(total));
  std::uint32_t length = total;
  sink.size = 0;
  if (w.GetOutput(sink, &length) || length != total) std::abort();
  return out;
}

File& Shared() {
  static File file = Build();
  return file;
}

void Report(benchmark::State& state) {
  const double mb = static_cast<double>(Shared().planeBytes) / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Shared().planeBytes));
  // Megabytes per second, inverted: the time one megabyte of plane data takes.
  state.counters["time_per_MB"] = benchmark::Counter(static_cast<double>(state.iterations()) * mb,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Through the facade, as the decoder reads planes. Each round opens the file afresh, so
// that building the run index is part of the time.
void RunIndex(benchmark::State& state) {
  File& f = Shared();
  MemoryStream input(f.bytes.data(), static_cast<std::int32_t>(f.bytes.size()));
  VxlFileFacade facade;
  MemoryStream sink;
  if (sink.Allocate(1 << 20)) std::abort();
  for (auto _ : state) {
    if (facade.Open(&input)) std::abort();
    for (std::uint32_t t = 0; t < kTiles; ++t)
      for (std::uint16_t p = 0; p < kPlanes; ++p)
        if (facade.ReadPlaneData(0, t, p, sink)) std::abort();
  }
  Report(state);
}

// A walk of the level's interleaved bytes for every tile, then of the tile's for every
// plane, with the multiplexer's reference walk.
std::unique_ptr<StreamMux> Walker(const ItemDirectory& d) {
  std::unique_ptr<StreamMux> mux(new (std::nothrow) StreamMux(static_cast<std::int32_t>(d.itemCount),
                                                             static_cast<std::uint16_t>(d.layerCount)));
  if (mux->Allocate()) std::abort();
  for (std::uint32_t i = 0; i < d.itemCount; ++i) {
    mux->SetQuotas(static_cast<std::int32_t>(i), d.quotas + std::size_t{i} * d.layerCount);
    mux->SetBytes(static_cast<std::int32_t>(i), d.bytes + std::size_t{i} * d.layerCount);
  }
  mux->source = d.stream;
  d.stream->Seek(d.dataOffset);
  return mux;
}

void ReferenceWalk(benchmark::State& state) {
  File& f = Shared();
  MemoryStream input(f.bytes.data(), static_cast<std::int32_t>(f.bytes.size()));
  VxlFileFacade facade;
  if (facade.Open(&input)) std::abort();
  const ItemDirectory& image = *facade.reader->imageList.image.directory;
  MemoryStream tileBytes, sink;
  if (tileBytes.Allocate(1 << 20) || sink.Allocate(1 << 20)) std::abort();
  VxlTileReader tile;
  for (auto _ : state) {
    for (std::uint32_t t = 0; t < kTiles; ++t) {
      if (Walker(image)->ExtractChannel(static_cast<std::int32_t>(t), tileBytes, 0)) std::abort();
      tile.format.Init(ModelRgb, 0);
      tile.nominalWidth = tile.nominalHeight = kTile;
      if (tile.Open(&tileBytes, 0)) std::abort();
      for (std::uint16_t p = 0; p < kPlanes; ++p)
        if (Walker(*tile.directory)->ExtractChannel(p, sink, 0)) std::abort();
    }
  }
  Report(state);
}

BENCHMARK(ReferenceWalk)->Name("ContainerExtract/reference_walk")->Unit(benchmark::kMillisecond);
BENCHMARK(RunIndex)->Name("ContainerExtract/run_index")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ov::bench::RunWithRatios(argc, argv, "reference_walk"); }
