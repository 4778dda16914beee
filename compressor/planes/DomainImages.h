// The domain images the searches draw their domain blocks from: a channel plane decimated
// 2x2 and multiplied by a contrast scale, one per scale of the run's contrast-scale set.
#pragma once

#include <cstdint>

namespace ov::fxenc {

struct CompressorContext;
struct ImageCodingRecord;
struct Region;

// The (width / 2) x (height / 2) image of the 2x2 means m = (a + b + c + d + 2) >> 2 of
// the plane, each m scaled to (m x scale + 8) / 16 unless scale is 16, rows width / 2
// apart, in a block of the run's tracker. One progress check first: 0, -2, -20.
std::int32_t DecimatePlane2x2(CompressorContext& context, const std::uint8_t* plane, std::uint32_t width,
                              std::uint32_t stride, std::uint32_t height, std::uint32_t scale, std::uint8_t** out);

// Builds the domain images of a channel for the contrast-scale set index: the third plane
// copy decimated into the region's domain image, and in the final pass the second copy
// into the final-pass image (otherwise that slot shares the first image). Only the plain
// decimation (smoothing 0) of half-size images (kind 2) exists: anything else gives -16.
// 0, -2, -16 or -20.
std::int32_t BuildDomainImages(CompressorContext& context, std::uint32_t scale, const ImageCodingRecord& record,
                               Region& region, std::uint32_t smoothing, std::uint32_t setIndex, std::uint32_t channel,
                               std::uint32_t kind);

// Releases both domain images of a channel and set index: 0 or -21.
std::int32_t ReleaseDomainImages(CompressorContext& context, Region& region, std::uint32_t channel,
                                 std::uint32_t setIndex);

}  // namespace ov::fxenc
