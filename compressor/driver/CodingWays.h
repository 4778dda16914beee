// The ways a region may be coded, and what tells them apart. A region with both sides of
// kSmallSide or more is coded one way: every channel's first top block off its mean at its
// level (FirstBlockLevel.h). A smaller one is coded every way worth trying, each through
// both passes with its final code rebuilt as a reader will, and keeps the way whose rebuild
// lies nearest the picture: there the level move and the windows the block's edge keeps
// from the searches cost a textured picture up to 20 dB, and every choice moves the whole
// picture. A flat block off its mean is at its level in every way where the step at its
// edge would be the only texture around it: in a region with both sides of kCrampedSide or
// more, and in a cramped one (a side under kCrampedSide) where the region holds that one
// value throughout. That keeps a flat area level, which the error does not weigh: coded
// with the block off its level, a flat picture comes back nearer on average but with the
// step spread over it (a flat 96 x 80 grey at speed 1 up to 6 dB nearer, with a texture of
// a level beyond the block; one of a few pixels as a ramp, some samples up to five levels
// off). Where a cramped region holds more than its one value the nearest way decides for
// flat blocks too: a few pixels of a nearly flat sky come back up to 6 dB nearer with the
// block off its level. A cramped region also tries domains from the whole padded plane (its
// mirrored border, which a reader rebuilds as well): the part the picture covers holds so
// few windows there that 4x4 blocks found nothing near, and a larger block is split only
// where 4x4 codes beat it, so the speeds whose top blocks are 8x8 or 16x16 kept errors of
// tens of levels that a faster speed's finer blocks avoid.
#pragma once

#include <cstdint>

#include "compressor/Fxenc32.h"
#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/planes/FirstBlockLevel.h"

namespace ov::fxenc {

struct CompressorContext;

// A region with a side shorter than this (in pixels of the picture) tries the ways of its
// first blocks; one with a side shorter than kCrampedSide also the ways of its domains.
inline constexpr std::uint32_t kSmallSide = 128;
inline constexpr std::uint32_t kCrampedSide = 64;

// Which channels' first top blocks a way codes at their level; the others are at their
// level only in the first pass's domain source.
enum class FirstBlockLevels : std::uint8_t {
  kFlat,     // the flat ones off their mean (in a cramped region those of a one-value region)
  kShifted,  // every one off its mean
};

struct CodingWay {
  FirstBlockLevels levels = FirstBlockLevels::kFlat;
  bool wholePlane = false;  // domains from the whole padded plane
};

struct CodingWays {
  CodingWay way[4];
  std::uint32_t count = 0;
};

// The ways the region is coded, in order of preference (a later one must rebuild strictly
// nearer to be kept): its first blocks off their mean at their level, then only the flat
// ones (kFlat), each with domains from the part the picture covers, then, for a cramped
// region, from the whole padded plane. The first is left out where it is the second.
CodingWays WaysToTry(const Region& region, const FirstBlockPlan& plan, std::uint32_t channels);

// The choice among a region's ways, offered in order as each is coded: the way whose
// rebuild lies nearest the picture is kept (the earlier on a tie). A way that leaves a block
// no search codes (FXENC_UNSUPPORTED_LAYOUT: keeping every window off a first block's edge
// in a picture of a few pixels, whose domains all cross it) gives way to the others, of
// whatever kind; any other failure ends the choice and is the region's.
class WayChoice {
 public:
  // A way's outcome: the status of its coding and, coded, how far its rebuild lies from
  // the picture. True when it is now the kept way.
  bool Offer(std::uint32_t way, std::int32_t status, std::uint64_t error);
  // Whether a failure has ended the choice.
  bool Ended() const { return failure_ != FXENC_OK; }
  // The region's status once the ways are offered: FXENC_OK with a kept way, the failure
  // that ended the choice, or FXENC_UNSUPPORTED_LAYOUT when no way coded the region.
  std::int32_t Status() const;
  std::uint32_t Kept() const { return kept_; }

 private:
  bool any_ = false;
  std::uint32_t kept_ = 0;
  std::uint64_t best_ = 0;
  std::int32_t failure_ = FXENC_OK;
};

// Sets the region's plane copies up for a way: from the channels' planes as extracted
// (pristine, one per channel) when given, else in place over the planes as extracted.
void SetUpWay(Region& region, const FirstBlockPlan& plan, const CodingWay& way, std::uint32_t channels,
              const std::uint8_t* const* pristine);

// How far a final code of the region (a region-form stream) lies from the picture once a
// reader rebuilds it, over the part the region covers: for a colour stream the squared
// error of R, G and B, as the reader turns the channels into them, against the caller's
// pixels; for a one-channel stream that of the channel against its plane as extracted
// (pristine). 0, or the reader's status (its "damaged" where it rebuilds less than the
// region) when our own stream does not read back: the coder and the reader disagree, which
// the run must tell, not weigh.
std::int32_t RebuildError(const CompressorContext& context, const Region& region, const std::uint8_t* stream,
                          std::uint32_t length, const std::uint8_t* const* pristine, std::uint64_t* error);

}  // namespace ov::fxenc
