// The ways a region may be coded, and what tells them apart. A region is coded one way,
// except a cramped one (a side under kCrampedSide), which is coded every way worth trying,
// each through both passes, the final code rebuilt as a reader will; the
// region keeps the way whose rebuild lies nearest the picture. In a cramped region the few windows the part
// the picture covers holds can leave a block with nothing near it, and a block larger than
// 4x4 is split only where 4x4 codes beat it, so at the speeds whose top blocks are 8x8 or
// 16x16 it kept errors of tens of levels that a faster speed's finer blocks avoid; and
// every choice there moves the whole picture. The ways:
// - the first top block at its level (FirstBlockLevel.h) where it is flat and off its mean,
//   or only in the first pass's domain source;
// - domains from the part of the plane the picture covers, or from the whole padded plane
//   (its mirrored border, which a reader rebuilds as well).
#pragma once

#include <cstdint>

#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/planes/FirstBlockLevel.h"

namespace ov::fxenc {

struct CompressorContext;

// A region with a side shorter than this (in pixels of the picture) tries every way.
inline constexpr std::uint32_t kCrampedSide = 64;

// Which channels' first top blocks a way codes at their level.
enum class FirstBlockLevels : std::uint8_t {
  kNone,     // none: each only in the first pass's domain source
  kFlat,     // those the plan finds worth it (FirstBlockPlan::Worth)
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
// nearer to be kept). A region that is not cramped: one, with the plan's flat first blocks
// at their level. A cramped one: its first blocks off their mean at their level or not,
// each with domains from the part the picture covers and from the whole padded plane.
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
