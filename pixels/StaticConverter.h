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
      // Every channel is opened before any is written, so a region that lacks one of
      // them gets nothing rather than a part of the conversion.
      const std::uint16_t n = s.channelCount < t.channelCount ? s.channelCount : t.channelCount;
      if (n > kMaxChannels) return 0;
      ChannelWalk<1> from[kMaxChannels], to[kMaxChannels];
      for (std::uint16_t i = 0; i < n; ++i)
        if (!from[i].Open(s, sizeof(typename Rule::In), &i) || !to[i].Open(t, sizeof(typename Rule::Out), &i))
          return 0;
      for (std::uint16_t i = 0; i < n; ++i)
        ConvertAlongWalks<typename Rule::In, typename Rule::Out>(
            from[i], to[i], w, h, [](const std::int32_t* in, std::int32_t* out) { out[0] = Rule::Map(in[0]); });
    } else {
      ChannelWalk<Rule::kIn> from;
      ChannelWalk<Rule::kOut> to;
      if (!from.Open(s, sizeof(typename Rule::In)) || !to.Open(t, sizeof(typename Rule::Out))) return 0;
      if (!Rule::ConvertRows(from, to, w, h))
        ConvertAlongWalks<typename Rule::In, typename Rule::Out>(
            from, to, w, h, [](const std::int32_t* in, std::int32_t* out) { Rule::Apply(in, out); });
    }
    return 0;
  }

  static StaticConverter* Shared() { return &shared_; }

 private:
  static StaticConverter shared_;
};

template <class Rule>
StaticConverter<Rule> StaticConverter<Rule>::shared_;

}  // namespace ov
