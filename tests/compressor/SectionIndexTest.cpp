/*
 * Tests BitSectionIndex: how slots are numbered by region, channel, class and level; how a
 * section's start is recorded from a byte cursor and the bit writer's pending bits; and its
 * length. The progressive reorder is checked by hand-written cases for regrouping sections by
 * level, padding each group with zero bits to whole bytes and skipping empty sections. It is then
 * compared with the in-place reference walk on random synthetic pictures, and against regions
 * written separately and joined. Failing cases must return -20 and leave no work allocations
 * behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/interface/AllocationTracker.h"
#include "compressor/stream/BitSectionIndex.h"
#include "compressor/stream/BitWriter.h"
#include "compressor/stream/LsbBitReader.h"
#include "tests/compressor/InPlaceReorder.h"
#include "tests/compressor/SyntheticSections.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

using testing::InPlaceReorder;
using testing::InPlaceResult;
using testing::SectionLengths;
using testing::WriteSyntheticPicture;
using testing::WriteSyntheticRegion;

// Creates a five-level index; the destructor frees every tracked block, so tests never call
// Destroy.
struct IndexFixture {
  std::unique_ptr<AllocationTracker> tracker = std::make_unique<AllocationTracker>();
  BitSectionIndex* index = nullptr;

  IndexFixture(std::uint32_t regions, std::uint32_t channels, bool wholePicture) {
    EXPECT_EQ(BitSectionIndex::Create(*tracker, 5, regions, channels, wholePicture, &index), 0);
  }
  ~IndexFixture() { tracker->FreeAllTracked(); }
};

// Reads n bits least-significant first from absolute bit position pos.
std::uint32_t ReadBitsOf(const std::vector<std::uint8_t>& data, std::uint64_t pos, std::uint32_t n) {
  LsbBitReader reader(data.data(), data.size());
  reader.Seek(pos);
  return reader.ReadBits(n);
}

TEST(BitSectionIndex, SlotLayout) {
  IndexFixture one(1, 1, false);
  // One region and one channel: 5 classes by 5 levels, then the reserved class slot, then 5
  // level-entry slots, giving 31.
  ASSERT_EQ(one.index->SlotCount(), 31u);
  for (std::uint32_t k = 0; k < 5; ++k)
    for (std::uint32_t l = 0; l < 5; ++l) EXPECT_EQ(one.index->SlotOf(0, 0, k, l), 5 * k + l);  // level fastest
  EXPECT_EQ(one.index->SlotOf(0, 0, kReservedClass, 0), 25u);
  for (std::uint32_t l = 0; l < 5; ++l) EXPECT_EQ(one.index->SlotOf(0, 0, kLevelEntries, l), 26 + l);
  // In a single-region index any region number maps to region 0, while a channel or level out of
  // range yields SlotCount as the invalid slot.
  EXPECT_EQ(one.index->SlotOf(4, 0, kBlockMeans, 2), one.index->SlotOf(0, 0, kBlockMeans, 2));  // region taken as 0
  EXPECT_EQ(one.index->SlotOf(0, 1, kBlockMeans, 2), one.index->SlotCount());
  EXPECT_EQ(one.index->SlotOf(0, 0, kBlockMeans, 5), one.index->SlotCount());

  // Two regions of three channels: ((3r + c) x 5 + k) x 5 + l, the reserved class after
  // them, the level entry tables last.
  IndexFixture picture(2, 3, true);
  // 26 slots for each of 6 region-channel pairs, plus the 5 level-entry slots shared by the whole
  // picture.
  EXPECT_EQ(picture.index->SlotCount(), 26u * 2 * 3 + 5);
  // Region 1, channel 2 is pair 5, so its class slots start at 125; the expected 144 puts
  // kIsometries at class 3, level 4.
  EXPECT_EQ(picture.index->SlotOf(1, 2, kIsometries, 4), 144u);
  // Reserved slots follow all 150 class slots, one per pair: 150 + 5.
  EXPECT_EQ(picture.index->SlotOf(1, 2, kReservedClass, 0), 155u);
  // Level-entry slots follow the 6 reserved slots: 156 + level 2.
  EXPECT_EQ(picture.index->SlotOf(1, 2, kLevelEntries, 2), 158u);
  EXPECT_EQ(picture.index->SlotOf(2, 0, kSplitMap, 0), picture.index->SlotCount());
}

TEST(BitSectionIndex, TakesTheStreamsFiveLevelsWhateverTheSchedulesDepth) {
  ImageCodingRecord record;
  record.levelCount = 3;  // a fast schedule: 4x4 roots
  record.regionCount = 2;
  record.channelCount = 3;
  const auto tracker = std::make_unique<AllocationTracker>();
  BitSectionIndex* index = nullptr;
  ASSERT_EQ(BitSectionIndex::Create(*tracker, record, true, &index), 0);
  // The index takes 5 levels even though the record says 3.
  EXPECT_EQ(index->Levels(), 5u);
  EXPECT_EQ(index->SlotCount(), 26u * 2 * 3 + 5);
  tracker->FreeAllTracked();
}

TEST(BitSectionIndex, RecordsPositionsFromTheCursorAndPendingBits) {
  IndexFixture f(1, 1, false);
  std::uint8_t buffer[32] = {};
  f.index->SetStreamBase(buffer);
  struct Case {
    std::uint32_t k, l, pending;
    // startByte is stored one higher so that 0 can mean an empty slot.
    std::uint32_t startByte, startBit;  // startByte is the offset plus one
  };
  const Case cases[] = {
      {kSplitMap, 0, 12, 10 + 1 + 1, 5},   // cursor + 1, bit 5
      {kSplitMap, 1, 16, 10 + 2 + 1, 1},   // cursor + 2, bit 1
      {kSplitMap, 2, 0, 10 + 1, 1},
      {kSplitMap, 3, 7, 10 + 1, 8},
  };
  for (const Case& c : cases) {
    // The start is the cursor's byte plus the pending bits: with 12 pending, 12 / 8 = 1 byte on
    // and bit 12 % 8 + 1 = 5, one-based.
    f.index->BeginSection(0, 0, c.k, c.l, buffer + 10, c.pending);
    const SectionSlot& slot = f.index->Slot(f.index->SlotOf(0, 0, c.k, c.l));
    EXPECT_EQ(slot.startByte, c.startByte) << c.pending << " pending bits";
    EXPECT_EQ(slot.startBit, c.startBit) << c.pending << " pending bits";
  }
  // From (cursor + 1, bit 5) to (cursor + 3, bit 2): 13 bits.
  f.index->EndSection(0, 0, kSplitMap, 0, buffer + 12, 9);
  EXPECT_EQ(f.index->Slot(f.index->SlotOf(0, 0, kSplitMap, 0)).length, 13u);
  EXPECT_EQ(f.index->LargestSection(), 13u);
  // Ending where it began empties the slot.
  f.index->EndSection(0, 0, kSplitMap, 1, buffer + 10, 16);
  const SectionSlot& empty = f.index->Slot(f.index->SlotOf(0, 0, kSplitMap, 1));
  EXPECT_EQ(empty.startByte, 0u);
  EXPECT_EQ(empty.length, 0u);
}

// Writes sections of the given (class, level, bits) into a fresh one-region index.
struct HandWritten {
  IndexFixture f{1, 1, false};
  // The 0xEE fill shows which bytes the writer and the reorder never touched.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64, 0xEE);

  explicit HandWritten(std::initializer_list<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t>> sections) {
    BitWriter w;
    SetOutputLimit(w, buffer.data() + buffer.size());
    std::uint8_t* cursor = buffer.data();
    f.index->SetStreamBase(buffer.data());
    for (auto [k, l, n, value] : sections) {
      // Each section brackets exactly one PutBits, with positions taken from the cursor and the
      // writer's pending count on each side.
      f.index->BeginSection(0, 0, k, l, cursor, w.pending);
      PutBits(w, value, static_cast<std::uint16_t>(n), cursor);
      f.index->EndSection(0, 0, k, l, cursor, w.pending);
    }
    // The flush writes out bits still pending after the last section.
    FlushBits(w, cursor);
  }
  std::int32_t Reorder(std::uint32_t* levelBytes, std::uint32_t* totals) {
    return f.index->ReorderProgressive(buffer.data(), buffer.size(), levelBytes, totals);
  }
};

TEST(BitSectionIndex, SwapsAThreeAndAFiveBitSectionIntoOneByte) {
  // A = block means of level 1 (3 bits 101), then B = split map of level 0 (5 bits 10011);
  // the level-1 group takes B before A: B's bits then A's, 8 bits, no pad.
  HandWritten w({{kBlockMeans, 1, 3, 0b101}, {kSplitMap, 0, 5, 0b10011}});
  std::uint32_t levelBytes[5], totals[5];
  ASSERT_EQ(w.Reorder(levelBytes, totals), 0);
  // Read least-significant first: B's 10011 in the low five bits, A's 101 in the high three.
  EXPECT_EQ(w.buffer[0], 0b10110011);
  const std::uint32_t expectedLevels[5] = {0, 1, 0, 0, 0};
  for (int l = 0; l < 5; ++l) {
    EXPECT_EQ(levelBytes[l], expectedLevels[l]) << "level " << l;
    EXPECT_EQ(totals[l], 0u) << "level " << l;
  }
}

TEST(BitSectionIndex, PadsEachGroupAndTheLastOneWithZeros) {
  // Level 0: means of level 0 (3 bits); level 1: the level entry table (6 bits, shared);
  // the last level: addresses of level 3 (5 bits), ending mid-byte.
  HandWritten w({{kLevelEntries, 0, 6, 0b111111}, {kBlockMeans, 0, 3, 0b111}, {kAddresses, 3, 5, 0b11011}});
  std::uint32_t levelBytes[5], totals[5];
  ASSERT_EQ(w.Reorder(levelBytes, totals), 0);
  // Each group starts on a fresh byte, and the unused high bits of its last byte are zero.
  EXPECT_EQ(w.buffer[0], 0b00000111);
  EXPECT_EQ(w.buffer[1], 0b00111111);
  EXPECT_EQ(w.buffer[2], 0b00011011);
  // The addresses of level 3 fall into the last group, and the level-entry table of level 0 is
  // counted in totals for level 1, not in the region's bytes.
  const std::uint32_t expectedLevels[5] = {1, 0, 0, 0, 1};
  const std::uint32_t expectedTotals[5] = {0, 1, 0, 0, 0};
  for (int l = 0; l < 5; ++l) {
    EXPECT_EQ(levelBytes[l], expectedLevels[l]) << "level " << l;
    EXPECT_EQ(totals[l], expectedTotals[l]) << "level " << l;
  }
}

TEST(BitSectionIndex, SkipsEmptySections) {
  HandWritten w({{kSplitMap, 0, 0, 0}, {kBlockMeans, 0, 8, 0xC3}, {kBlockMeans, 2, 0, 0}});
  // A zero-bit section leaves its slot empty and adds no bytes.
  EXPECT_EQ(w.f.index->Slot(w.f.index->SlotOf(0, 0, kSplitMap, 0)).startByte, 0u);
  std::uint32_t levelBytes[5], totals[5];
  ASSERT_EQ(w.Reorder(levelBytes, totals), 0);
  EXPECT_EQ(w.buffer[0], 0xC3);
  EXPECT_EQ(levelBytes[0], 1u);
  for (int l = 1; l < 5; ++l) EXPECT_EQ(levelBytes[l], 0u);
}

// The gathering reorder against the in-place walk: the same bytes, the same counts, and
// every section's bits where the walk put them.
void ExpectGatherEqualsWalk(BitSectionIndex& index, std::vector<std::uint8_t> buffer, std::uint32_t codeBytes,
                            InPlaceResult* walkOut = nullptr) {
  // The untouched copy lets every section's bits be checked at their new position.
  const std::vector<std::uint8_t> original = buffer;
  std::vector<std::uint8_t> walked = buffer;
  const InPlaceResult walk = InPlaceReorder(index, walked.data(), walked.size());
  const std::uint32_t L = index.Levels(), R = index.Regions();
  std::vector<std::uint32_t> levelBytes(std::size_t{R} * L), totals(L);
  ASSERT_EQ(index.ReorderProgressive(buffer.data(), buffer.size(), levelBytes.data(), totals.data()), 0);

  const std::size_t length = static_cast<std::size_t>(walk.totalBits / 8);
  ASSERT_EQ(walk.totalBits % 8, 0u);
  // Padding can add at most one byte per region-level group and one per shared group.
  EXPECT_LE(length, codeBytes + std::size_t{R} * L + L);
  ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length), walked.begin()));
  EXPECT_EQ(levelBytes, walk.regionLevelBytes);
  EXPECT_EQ(totals, walk.levelTotals);
  std::uint64_t sum = 0;
  for (std::uint32_t v : levelBytes) sum += v;
  for (std::uint32_t v : totals) sum += v;
  // Region bytes and shared totals must account for every output byte.
  EXPECT_EQ(sum, length);
  for (std::uint32_t s = 0; s < index.SlotCount(); ++s) {
    const SectionSlot& slot = index.Slot(s);
    if (slot.startByte == 0) continue;
    const std::uint64_t from = BitSectionIndex::StartBitOf(slot);
    // Compares in chunks of at most 32 bits; a 70-bit slot goes as 32, 32 and 6.
    for (std::uint32_t done = 0; done < slot.length; done += 32) {
      const std::uint32_t n = slot.length - done < 32 ? slot.length - done : 32;
      ASSERT_EQ(ReadBitsOf(buffer, walk.finalStart[s] + done, n), ReadBitsOf(original, from + done, n))
          << "slot " << s;
    }
  }
  if (walkOut) *walkOut = walk;
}

TEST(BitSectionIndex, GatherEqualsTheInPlaceWalkOnRandomSections) {
  std::uint32_t padsOverLooseBits = 0, padsMovingForward = 0;
  // 60 seeds vary regions (1 to 6), channels (1 or 3), maximum section bits (1 to 90) and the
  // chance of empty sections (0 to 0.8); more than one region forces a whole-picture index.
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 shape(seed);
    const std::uint32_t regions = 1 + shape() % 6;
    const std::uint32_t channels = shape() % 2 ? 3 : 1;
    const bool wholePicture = regions > 1 || shape() % 2;
    SectionLengths lengths;
    lengths.maxBits = 1 + shape() % 90;
    lengths.emptyChance = (shape() % 5) * 0.2;
    IndexFixture f(regions, channels, wholePicture);
    std::vector<std::uint8_t> buffer;
    const std::uint32_t code = WriteSyntheticPicture(*f.index, buffer, seed, lengths);
    InPlaceResult walk;
    ExpectGatherEqualsWalk(*f.index, buffer, code, &walk);
    padsOverLooseBits += walk.padsOverLooseBits;
    padsMovingForward += walk.padsMovingForward;
  }
  // The random sets reach both ways a pad can move what follows it.
  EXPECT_GT(padsOverLooseBits, 0u);
  EXPECT_GT(padsMovingForward, 0u);
}

TEST(BitSectionIndex, JoinedRegionCodesReorderLikeOneWrittenPicture) {
  const std::uint32_t regions = 4, channels = 3;
  SectionLengths lengths;
  lengths.maxBits = 70;
  // Written in one buffer, one region after the other.
  IndexFixture whole(regions, channels, true);
  std::vector<std::uint8_t> picture;
  const std::uint32_t code = WriteSyntheticPicture(*whole.index, picture, 11, lengths);
  std::vector<std::uint32_t> bytesA(regions * 5), totalsA(5);
  ASSERT_EQ(whole.index->ReorderProgressive(picture.data(), picture.size(), bytesA.data(), totalsA.data()), 0);

  // Each region at the start of a buffer of its own, then copied together and rebased.
  IndexFixture joined(regions, channels, true);
  // Seeded with the same 11 passed to WriteSyntheticPicture; the slot comparison below relies on
  // both producing the same sections.
  std::mt19937 rng(11);
  std::vector<std::vector<std::uint8_t>> parts(regions, std::vector<std::uint8_t>(picture.size()));
  std::vector<std::uint8_t> output(picture.size(), 0);
  std::uint32_t at = 0;
  for (std::uint32_t r = 0; r < regions; ++r) {
    joined.index->SetStreamBase(parts[r].data());
    const std::uint32_t n = WriteSyntheticRegion(*joined.index, r, r == 0, parts[r].data(),
                                                 parts[r].data() + parts[r].size(), rng, lengths);
    std::copy(parts[r].begin(), parts[r].begin() + n, output.begin() + at);
    // Rebases region r's slots by at, the offset where its bytes now sit in the output.
    joined.index->JoinRegionStream(at, r);
    at += n;
  }
  // The joined regions must take exactly the bytes of the picture written in one piece.
  ASSERT_EQ(at, code);
  // Rebased, the slots are those of the picture written in one piece, empty ones included.
  for (std::uint32_t s = 0; s < joined.index->SlotCount(); ++s) {
    ASSERT_EQ(joined.index->Slot(s).startByte, whole.index->Slot(s).startByte) << "slot " << s;
    ASSERT_EQ(joined.index->Slot(s).startBit, whole.index->Slot(s).startBit) << "slot " << s;
    ASSERT_EQ(joined.index->Slot(s).length, whole.index->Slot(s).length) << "slot " << s;
  }
  std::vector<std::uint32_t> bytesB(regions * 5), totalsB(5);
  ASSERT_EQ(joined.index->ReorderProgressive(output.data(), output.size(), bytesB.data(), totalsB.data()), 0);
  EXPECT_EQ(bytesA, bytesB);
  EXPECT_EQ(totalsA, totalsB);
  std::size_t length = 0;
  for (std::uint32_t v : bytesA) length += v;
  for (std::uint32_t v : totalsA) length += v;
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(length), output.begin()));
}

TEST(BitSectionIndex, RefusesCodeThatDoesNotFitOrSectionsOutsideTheBuffer) {
  HandWritten w({{kBlockMeans, 0, 3, 0b101}, {kBlockMeans, 1, 3, 0b101}, {kBlockMeans, 2, 3, 0b101}});
  std::uint32_t levelBytes[5], totals[5];
  // Three bytes once padded, from a code of one byte.
  EXPECT_EQ(w.f.index->ReorderProgressive(w.buffer.data(), 2, levelBytes, totals), -20);
  // A refused reorder frees its working blocks, and the same index then reorders the full buffer.
  EXPECT_EQ(w.f.tracker->Count(), 2);  // the index and its slots, no work blocks left
  EXPECT_EQ(w.Reorder(levelBytes, totals), 0);

  HandWritten overlapping({{kBlockMeans, 0, 8, 0xFF}, {kBlockMeans, 1, 8, 0xFF}});
  SectionSlot& second = overlapping.f.index->Slot(overlapping.f.index->SlotOf(0, 0, kBlockMeans, 1));
  // startByte 1 with startBit 5 is bit 4 of byte 0, inside the first section's bits 0 to 7.
  second.startByte = 1;  // bit 4: inside the first section
  second.startBit = 5;
  EXPECT_EQ(overlapping.Reorder(levelBytes, totals), -20);
  HandWritten outside({{kBlockMeans, 0, 8, 0xFF}});
  // Byte offset 64 is already past the 64-byte buffer.
  outside.f.index->Slot(outside.f.index->SlotOf(0, 0, kBlockMeans, 0)).startByte = 65;  // starts past the buffer
  EXPECT_EQ(outside.Reorder(levelBytes, totals), -20);
}

TEST(BitSectionIndex, EveryFailedAllocationLeavesNothingBehind) {
  const auto owner = std::make_unique<AllocationTracker>();
  AllocationTracker& tracker = *owner;
  SectionLengths lengths;
  lengths.maxBits = 40;
  ov::testing::ExpectEveryAllocationFailureHandled(
      [&] {
        BitSectionIndex* index = nullptr;
        std::int32_t status = BitSectionIndex::Create(tracker, 5, 3, 3, true, &index);
        if (status == 0) {
          std::vector<std::uint8_t> buffer;
          WriteSyntheticPicture(*index, buffer, 5, lengths);
          // 15 = 3 regions by 5 levels of region bytes.
          std::uint32_t levelBytes[15], totals[5];
          status = index->ReorderProgressive(buffer.data(), buffer.size(), levelBytes, totals);
        }
        // Whatever happened, the run's blocks go in one sweep.
        tracker.FreeAllTracked();
        return status;
      },
      -20);
}

}  // namespace
}  // namespace ov::fxenc
