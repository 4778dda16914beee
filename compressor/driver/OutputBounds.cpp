/*
 * Computes the byte bounds a caller must give each output of a run, each reported as a 32-bit
 * count or FXENC_BAD_IMAGE_SIZE. The picture and region bounds take the larger of the interface's
 * whole-picture formula and a padded-pixel estimate, while the joined bound adds the regions'
 * actual code lengths to the header and padding.
 */
#include "compressor/driver/OutputBounds.h"

#include "compressor/driver/RegionPartition.h"
#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/SizeFormulas.h"
#include "compressor/stream/FifHeaderWriter.h"

namespace ov::fxenc {
namespace {

// 2.25 bytes a padded pixel, the header and a byte of padding per group.
std::uint64_t PartitionBound(std::uint64_t paddedPixels, std::uint32_t regions, const CompressorContext& context) {
  // 18/8 bytes per padded pixel plus header plus 5 bytes per region and one more: a 64x64 single
  // region gives 9216 bytes plus the header plus 10.
  return (18 * paddedPixels >> 3) + FifHeaderLength(regions, context.hasColourTable != 0, context.colourCount) +
         5ull * (regions + 1);
}

std::int32_t Report(std::uint64_t bound, std::uint32_t* bytes) {
  // Bounds past 32 bits cannot be reported and fail the size check.
  if (bound > 0xFFFFFFFFull) return FXENC_BAD_IMAGE_SIZE;
  *bytes = static_cast<std::uint32_t>(bound);
  return FXENC_OK;
}

std::uint64_t Larger(std::uint64_t a, std::uint64_t b) { return a > b ? a : b; }

}  // namespace

std::int32_t PictureOutputBound(const CompressorContext& context, std::uint32_t* bytes) {
  if (!PictureSizeSupported(context.width, context.height)) return FXENC_BAD_IMAGE_SIZE;
  const PartitionLayout layout =
      ComputePartition(context.width, context.height, context.searchBoxWidth, context.searchBoxHeight);
  if (!PartitionSupported(layout, StreamChannels(context))) return FXENC_BAD_IMAGE_SIZE;
  const std::uint64_t padded = std::uint64_t{layout.paddedWidth} * layout.paddedHeight;
  return Report(Larger(WholePictureBound(context.width, context.height), PartitionBound(padded, layout.Count(), context)),
                bytes);
}

std::int32_t RegionOutputBound(const CompressorContext& context, std::uint32_t* bytes) {
  const ImageCodingRecord& record = context.run.record;
  // Needs the run's partition; region 0 stands for every region.
  if (!record.regions || record.regionCount == 0 || !record.regions[0]) return FXENC_BAD_IMAGE_SIZE;
  const Region& first = *record.regions[0];
  const std::uint64_t padded = std::uint64_t{first.channel[0].paddedWidth} * first.channel[0].paddedHeight;
  return Report(Larger(WholePictureBound(first.width, first.height), PartitionBound(padded, 1, context)), bytes);
}

std::int32_t JoinedOutputBound(const CompressorContext& context, std::uint32_t* bytes) {
  const ImageCodingRecord& record = context.run.record;
  if (!record.regions || record.regionCount == 0) return FXENC_BAD_IMAGE_SIZE;
  std::uint64_t codes = 0;
  // The regions' recorded code lengths, so this bound is exact rather than estimated.
  for (std::uint32_t i = 0; i < record.regionCount; ++i) codes += record.regions[i]->codeBytes;
  return Report(codes + FifHeaderLength(record.regionCount, context.hasColourTable != 0, context.colourCount) +
                    5ull * (record.regionCount + 1),
                bytes);
}

std::int32_t CurrentOutputBound(const CompressorContext& context, std::uint32_t* bytes) {
  const ImageCodingRecord& record = context.run.record;
  // Only once an incremental run has coded every region does the joined bound apply.
  if (context.incremental && record.regions && record.regionCount > 0 && context.regionCounter == record.regionCount)
    return JoinedOutputBound(context, bytes);
  return PictureOutputBound(context, bytes);
}

}  // namespace ov::fxenc
