// The ways a region may be coded, and what tells them apart. A region with both sides of
// kSmallSide or more is coded one way: every channel's first top block off its mean at its
// level (FirstBlockLevel.h). A smaller one is coded every way worth trying, each through
// both passes with its final code rebuilt as a reader will, and keeps the way whose rebuild
// lies nearest the picture: there the level move and the windows the block's edge keeps
// from the searches cost a textured picture up to 20 dB, and every choice moves the whole
// picture. In a region with both sides of kCrampedSide or more a flat block off its mean is
// at its level in every way: that keeps a flat area level, which the error does not weigh
// (a flat 96 x 80 grey at speed 1 comes back up to 6 dB nearer with a texture of a level
// beyond the block). A cramped region (a side under kCrampedSide), which holds little beyond
// its first block for the step to spread to, takes the nearest way for every block, and
// also tries domains from the whole padded plane (its mirrored border, which a reader
// rebuilds as well): the part the picture covers holds so few windows there that 4x4 blocks
// found nothing near, and a larger block is split only where 4x4 codes beat it, so the
// speeds whose top blocks are 8x8 or 16x16 kept errors of tens of levels that a faster
// speed's finer blocks avoid.
#pragma once

#include <cstdint>

#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/planes/FirstBlockLevel.h"

namespace ov::fxenc {

struct CompressorContext;

// A region with a side shorter than this (in pixels of the picture) tries the ways of its
// first blocks; one with a side shorter than kCrampedSide also the ways of its domains.
inline constexpr std::uint32_t kSmallSide = 128;
inline constexpr std::uint32_t kCrampedSide = 64;

// Which channels' first top blocks a way codes at their level.
enum class FirstBlockLevels : std::uint8_t {
  kNone,     // none: each only in the first pass's domain source
  kFlat,     // the flat ones off their mean
  kShifted,  // every one off its mean
};

struct CodingWay {
  FirstBlockLevels levels = FirstBlockLevels::kNone;
  bool wholePlane = false;  // domains from the whole padded plane
};

struct CodingWays {
  CodingWay way[4];
  std::uint32_t count = 0;
};

// The ways the region is coded, in order of preference (a later one must rebuild strictly
// nearer to be kept): its first blocks off their mean at their level, then not (the flat
// ones still at their level unless the region is cramped), each with domains from the part
// the picture covers, then, for a cramped region, from the whole padded plane.
CodingWays WaysToTry(const Region& region, const FirstBlockPlan& plan, std::uint32_t channels);

// Sets the region's plane copies up for a way: from the channels' planes as extracted
// (pristine, one per channel) when given, else in place over the planes as extracted.
void SetUpWay(Region& region, const FirstBlockPlan& plan, const CodingWay& way, std::uint32_t channels,
              const std::uint8_t* const* pristine);

// How far a final code of the region (a region-form stream) lies from the picture once a
// reader rebuilds it, over the part the region covers: for a colour stream the squared
// error of R, G and B, as the reader turns the channels into them, against the caller's
// pixels; for a one-channel stream that of the channel against its plane as extracted
// (pristine). 0, or -16 when the stream does not read back.
std::int32_t RebuildError(const CompressorContext& context, const Region& region, const std::uint8_t* stream,
                          std::uint32_t length, const std::uint8_t* const* pristine, std::uint64_t* error);

}  // namespace ov::fxenc
