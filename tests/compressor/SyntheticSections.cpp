/*
 * Writes random bit sections into a byte buffer, telling a bit-section index where each section
 * starts and ends as a byte cursor plus the writer's pending bits. WriteSyntheticPicture sizes the
 * buffer, sets the index's stream base and writes the regions back to back, all from one seeded
 * generator, so a seed always gives the same bytes. WriteSyntheticRegion lays down one region's
 * sections in a fixed order of kind and level, then flushes its own writer.
 */
#include "tests/compressor/SyntheticSections.h"

#include "compressor/stream/BitWriter.h"

namespace ov::fxenc::testing {

// Each region gets a fresh BitWriter bounded by limit; when the writer reports overflow, the
// result is 0 instead of the bytes written.
std::uint32_t WriteSyntheticRegion(BitSectionIndex& index, std::uint32_t region, bool levelEntries,
                                   std::uint8_t* start, const std::uint8_t* limit, std::mt19937& rng,
                                   const SectionLengths& lengths) {
  BitWriter writer;
  SetOutputLimit(writer, limit);
  std::uint8_t* cursor = start;
  std::uniform_int_distribution<std::uint32_t> length(1, lengths.maxBits);
  std::uniform_int_distribution<std::uint32_t> word(0, 0xFFFF);
  std::bernoulli_distribution empty(lengths.emptyChance);
  // A section is empty with chance emptyChance, or else 1..maxBits long. Its bits go out in chunks
  // of at most 16, so 37 bits become 16, 16 and 5.
  auto section = [&](std::uint32_t c, std::uint32_t k, std::uint32_t l) {
    index.BeginSection(region, c, k, l, cursor, writer.pending);
    std::uint32_t bits = empty(rng) ? 0 : length(rng);
    while (bits > 0) {
      const std::uint16_t n = static_cast<std::uint16_t>(bits < 16 ? bits : 16);
      PutBits(writer, static_cast<std::uint16_t>(word(rng)), n, cursor);
      bits -= n;
    }
    index.EndSection(region, c, k, l, cursor, writer.pending);
  };
  // Per channel: 4 split maps (plus 4 level entry sections on channel 0 when asked), 5 mean
  // sections and 3 kinds times 4 levels, which is 21 or 25 sections.
  for (std::uint32_t c = 0; c < index.Channels(); ++c) {
    for (std::uint32_t l = 0; l < 4; ++l) {
      if (c == 0 && levelEntries) section(c, kLevelEntries, l);
      section(c, kSplitMap, l);
    }
    for (std::uint32_t l = 0; l < 5; ++l) section(c, kBlockMeans, l);
    for (std::uint32_t k : {kAddresses, kIsometries, kContrastScales})
      for (std::uint32_t l = 0; l < 4; ++l) section(c, k, l);
  }
  FlushBits(writer, cursor);
  return writer.overflow ? 0 : static_cast<std::uint32_t>(cursor - start);
}

std::uint32_t WriteSyntheticPicture(BitSectionIndex& index, std::vector<std::uint8_t>& buffer, std::uint32_t seed,
                                    const SectionLengths& lengths) {
  // Room for 26 sections of maxBits + 16 bits per channel, plus 16 bytes. With 3 channels and
  // maxBits 200, that is 78 * 216 / 8 + 16 = 2122 bytes per region, and 64 more bytes over the
  // whole buffer.
  const std::size_t perRegion = std::size_t{index.Channels()} * 26 * (lengths.maxBits + 16) / 8 + 16;
  buffer.assign(perRegion * index.Regions() + 64, 0);
  index.SetStreamBase(buffer.data());
  std::mt19937 rng(seed);
  std::uint32_t written = 0;
  // Only region 0 carries level entries, and each region starts at the byte where the previous one
  // ended.
  for (std::uint32_t r = 0; r < index.Regions(); ++r)
    written += WriteSyntheticRegion(index, r, r == 0, buffer.data() + written, buffer.data() + buffer.size(), rng,
                                    lengths);
  return written;
}

}  // namespace ov::fxenc::testing
