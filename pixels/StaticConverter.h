// The walk shared by the stateless converters: one template over a per-pixel or
// per-sample rule. Run checks the regions once (channels present, sample sizes as the
// rule reads and writes them), then runs counted loops over raw pointers.
#pragma once

#include <cstdint>

#include "pixels/ChannelWalk.h"
#include "pixels/PixelConverter.h"

namespace ov {

// Bases of the rules: the recorded formats and the sample types read and written.
template <std::int32_t kFrom, std::int32_t kTo, class InType, class OutType>
struct ChannelRule {
  static constexpr bool kPerChannel = true;
  static constexpr std::int32_t kSource = kFrom, kTarget = kTo;
  using In = InType;
  using Out = OutType;
};

template <std::int32_t kFrom, std::int32_t kTo, class InType, class OutType, int kInCount, int kOutCount>
struct PixelRule {
  static constexpr bool kPerChannel = false;
  static constexpr std::int32_t kSource = kFrom, kTarget = kTo;
  static constexpr std::uint16_t kIn = kInCount, kOut = kOutCount;
  using In = InType;
  using Out = OutType;
  // A rule with a faster whole-row kernel for some layouts hides this and answers true
  // when it converted the rows itself.
  template <class From, class To>
  static bool ConvertRows(const From&, const To&, std::int32_t, std::int32_t) {
    return false;
  }
};

// Rules supply: kSource and kTarget (the recorded formats), In and Out (sample types),
// and either kPerChannel with `static std::int32_t Map(std::int32_t)`, or kIn and kOut
// channel counts with `static void Apply(const std::int32_t* in, std::int32_t* out)`.
template <class Rule>
class StaticConverter final : public PixelConverter {
 public:
  constexpr StaticConverter() : PixelConverter(Rule::kSource, Rule::kTarget) {}

  // Converts the common width and height of the two regions; always returns 0.
  int Run(const PixelRegion& source, const PixelRegion& target) override {
    const std::int32_t w = source.Width() < target.Width() ? source.Width() : target.Width();
    const std::int32_t h = source.Height() < target.Height() ? source.Height() : target.Height();
    if (w <= 0 || h <= 0) return 0;
    const PixelRegion s = PixelRegion::Resized(source, w, h, source.channelCount);
    const PixelRegion t = PixelRegion::Resized(target, w, h, target.channelCount);
    if constexpr (Rule::kPerChannel) {
      const std::uint16_t n = s.channelCount < t.channelCount ? s.channelCount : t.channelCount;
      for (std::uint16_t i = 0; i < n; ++i) {
        ChannelWalk<1> from, to;
        if (!from.Open(s, sizeof(typename Rule::In), &i) || !to.Open(t, sizeof(typename Rule::Out), &i)) return 0;
        MapPlane(from, to, w, h);
      }
    } else {
      ChannelWalk<Rule::kIn> from;
      ChannelWalk<Rule::kOut> to;
      if (!from.Open(s, sizeof(typename Rule::In)) || !to.Open(t, sizeof(typename Rule::Out))) return 0;
      if (!Rule::ConvertRows(from, to, w, h)) ApplyPixels(from, to, w, h);
    }
    return 0;
  }

  static StaticConverter* Shared() { return &shared_; }

 private:
  static void MapPlane(const ChannelWalk<1>& from, const ChannelWalk<1>& to, std::int32_t w, std::int32_t h) {
    const std::uint8_t* s = from.first[0];
    std::uint8_t* t = to.first[0];
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        StoreSample<typename Rule::Out>(t, Rule::Map(LoadSample<typename Rule::In>(s)));
        s += from.step;
        t += to.step;
      }
      s += from.skip;
      t += to.skip;
    }
  }

  template <class From, class To>
  static void ApplyPixels(const From& from, const To& to, std::int32_t w, std::int32_t h) {
    std::ptrdiff_t s = 0, t = 0;
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        std::int32_t in[Rule::kIn], out[Rule::kOut];
        for (int c = 0; c < Rule::kIn; ++c) in[c] = LoadSample<typename Rule::In>(from.first[c] + s);
        Rule::Apply(in, out);
        for (int c = 0; c < Rule::kOut; ++c) StoreSample<typename Rule::Out>(to.first[c] + t, out[c]);
        s += from.step;
        t += to.step;
      }
      s += from.skip;
      t += to.skip;
    }
  }

  static StaticConverter shared_;
};

template <class Rule>
StaticConverter<Rule> StaticConverter<Rule>::shared_;

}  // namespace ov
