// For the doubling engines' tests: a single-channel store with a region over it, loaded
// from and read back into a Plane of plain integers; one doubling by an engine over such
// stores; test pictures.
#pragma once

#include <cstdint>
#include <random>

#include "pixels/PlaneStore.h"
#include "tests/scaling/FractalZoomReference.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {

struct StorePlane {
  PlaneStore store;
  PixelRegion region;

  StorePlane(std::int32_t width, std::int32_t height, std::int16_t depth, std::int32_t fill = 0)
      : store(depth, width * height) {
    if (store.Allocate() != 0) std::abort();
    region.SetOverStore(Rect(0, 0, height, width), &store);
    region.Fill(fill);
  }
  explicit StorePlane(const Plane& p, std::int16_t depth) : StorePlane(p.width, p.height, depth) { Load(p); }

  void Load(const Plane& p) {
    for (std::int32_t r = 0; r < p.height; ++r)
      for (std::int32_t c = 0; c < p.width; ++c) SetSample(region, 0, c, r, static_cast<std::int32_t>(p.at(r, c)));
  }
  Plane Read() const {
    Plane p(region.Width(), region.Height());
    for (std::int32_t r = 0; r < p.height; ++r)
      for (std::int32_t c = 0; c < p.width; ++c) p.at(r, c) = GetSample(region, 0, c, r);
    return p;
  }
};

// What the target of a doubling holds before the engine runs, so unwritten samples show.
constexpr std::int32_t kUnwritten = 0x5A;

// One doubling by a doubling engine (channel 0 of source into twice its size) over stores
// of the given depth.
template <class Engine>
Plane Double(Engine& engine, const Plane& source, std::int16_t depth) {
  StorePlane s(source, depth);
  StorePlane t(2 * source.width, 2 * source.height, depth, kUnwritten);
  engine.Run(s.region, t.region);
  return t.Read();
}

// Uniform noise in [lo, hi].
inline Plane NoisePlane(std::int32_t w, std::int32_t h, std::int64_t lo, std::int64_t hi, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> pick(lo, hi);
  Plane p(w, h);
  for (auto& v : p.v) v = pick(random);
  return p;
}

// Something like a photograph: smooth shading, a few hard edges, a textured patch and
// mild noise, scaled to [0, top].
inline Plane PicturePlane(std::int32_t w, std::int32_t h, std::int64_t top, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-3, 3);
  Plane p(w, h);
  for (std::int32_t r = 0; r < h; ++r) {
    for (std::int32_t c = 0; c < w; ++c) {
      double v = 60 + 0.8 * r + 0.5 * c;                                      // shading
      if (c > w / 3 && r > h / 4 && c < w / 3 + r / 2) v += 90;               // a slanted bright shape
      if ((r - h * 3 / 4) * (r - h * 3 / 4) + (c - w / 4) * (c - w / 4) < 49) v -= 50;  // a dark disc
      if (c > w * 2 / 3 && r < h / 2) v += ((r / 2 + c / 3) % 3) * 25;        // texture
      v += noise(random);
      v = v < 0 ? 0 : v > 255 ? 255 : v;
      p.at(r, c) = static_cast<std::int64_t>(v * top / 255);
    }
  }
  return p;
}

}  // namespace ov::testing
