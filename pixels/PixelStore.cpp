/*
 * Shared depth arithmetic, plus the copy and fill that every store kind inherits. The depth sets
 * the sample size and the default step. CopyFrom and Fill reach samples only through the virtual
 * ChannelData and PixelCount, walking each channel with the strided helper chosen for the sample
 * size.
 */
#include "pixels/PixelStore.h"

#include "pixels/BlockPrimitives.h"

namespace ov {

std::uint16_t BytesPerSampleForDepth(std::int16_t depthBits) {
  // Signed depths count the same bits, so -16 and 16 both give (16+7)/8 = 2 bytes, and 12 also
  // gives 2.
  const int magnitude = depthBits < 0 ? -depthBits : depthBits;
  return static_cast<std::uint16_t>((magnitude + 7) / 8);
}

bool SampleBytes(std::int64_t count, std::size_t sampleSize, std::size_t* bytes) {
  if (count < 0) return false;
  return CheckedMultiply(static_cast<std::size_t>(count), sampleSize, bytes) &&
         static_cast<std::uint64_t>(count) <= SIZE_MAX;
}

PixelStore::PixelStore(std::uint16_t channels, std::int16_t depth)
    : channelCount(channels > kMaxChannels ? kMaxChannels : channels) {
  SetDepthFields(depth);
}

void PixelStore::SetDepth(std::int16_t bits) {
  // This runs before SetDepthFields overwrites bytesPerSample, so owned memory is dropped only
  // when the old and new sample sizes differ.
  if (BytesPerSampleForDepth(bits) != bytesPerSample) Free();
  SetDepthFields(bits);
}

void PixelStore::SetDepthFields(std::int16_t bits) {
  depthBits = bits;
  bytesPerSample = BytesPerSampleForDepth(bits);
  pixelStep = bytesPerSample;
}

std::int32_t PixelStore::MinSample() const {
  if (depthBits > 0) return 0;
  // One bit of a signed depth is the sign: -16 gives n = 15 and a minimum of 1 - 32768 = -32767.
  const int n = (-depthBits - 1) & 31;
  return static_cast<std::int32_t>(1 - (std::int64_t{1} << n));
}

std::int32_t PixelStore::MaxSample() const {
  // A 31- or 32-bit unsigned range does not fit int32: saturate rather than wrap to 0.
  if (depthBits > 0) {
    if (depthBits >= 31) return INT32_MAX;
    return static_cast<std::int32_t>((std::int64_t{1} << depthBits) - 1);
  }
  const int n = (-depthBits - 1) & 31;
  return static_cast<std::int32_t>((std::int64_t{1} << n) - 1);
}

void PixelStore::CopyFrom(const PixelStore& other) {
  // Samples of another size would be read past the end of the smaller store's channels.
  if (!ChannelData(0) || other.bytesPerSample != bytesPerSample) return;
  const StridedCopier& copier = GetStridedCopier(bytesPerSample);
  for (std::uint16_t i = 0; i < channelCount; ++i) {
    const std::uint8_t* source = other.ChannelData(i);
    if (!source) continue;
    // A channel the other store lacks reports a count of 0, so n is 0 and nothing is copied for
    // it.
    const std::int32_t theirs = other.PixelCount(i), ours = PixelCount(i);
    const std::int32_t n = theirs < ours ? theirs : ours;
    if (n > 0) copier.Copy(source, other.pixelStep, ChannelData(i), pixelStep, static_cast<std::uint32_t>(n));
  }
}

void PixelStore::Fill(std::int32_t value) {
  // A store without data in channel 0 is taken as unallocated and left untouched.
  if (!ChannelData(0)) return;
  const StridedFiller& filler = GetStridedFiller(bytesPerSample);
  for (std::uint16_t i = 0; i < channelCount; ++i) {
    const std::int32_t n = PixelCount(i);
    if (n > 0) filler.Fill(value, ChannelData(i), pixelStep, static_cast<std::uint32_t>(n));
  }
}

}  // namespace ov
