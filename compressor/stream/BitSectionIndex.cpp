/*
 * Records where bit sections of an output stream start and how many bits they run, with one slot
 * per region, channel, class and level, plus per-level entries and a reserved class per region and
 * channel. Create allocates the object and its slot table through the tracker. BeginSection and
 * EndSection mark a section's ends as a byte cursor plus pending bits, relative to base_.
 * JoinRegionStream moves a region's starts when its stream is placed into the whole picture's, and
 * Destroy frees both allocations.
 */
#include "compressor/stream/BitSectionIndex.h"

#include <new>

#include "compressor/Fxenc32.h"
#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/interface/AllocationTracker.h"

namespace ov::fxenc {

std::int32_t BitSectionIndex::Create(AllocationTracker& tracker, std::uint32_t levels, std::uint32_t regions,
                                     std::uint32_t channels, bool wholePicture, BitSectionIndex** index) {
  // Without a whole picture, a single region is indexed.
  if (!wholePicture) regions = 1;
  // For example, 3 levels, 2 regions and 3 channels give 16 x 2 x 3 + 3 = 99 slots.
  const std::uint64_t slots = (5ull * levels + 1) * regions * channels + levels;
  // Empty dimensions, and tables whose byte size would pass 32 bits, are reported as
  // FXENC_NO_MEMORY.
  if (levels == 0 || regions == 0 || channels == 0 || slots > UINT32_MAX / sizeof(SectionSlot)) return FXENC_NO_MEMORY;
  void* memory = tracker.TrackedAlloc(sizeof(BitSectionIndex));
  if (!memory) return FXENC_NO_MEMORY;
  SectionSlot* table = TrackedArray<SectionSlot>(tracker, static_cast<std::size_t>(slots));
  if (!table) {
    // The object's memory is released so a failed Create leaves nothing allocated.
    tracker.TrackedFree(memory);
    return FXENC_NO_MEMORY;
  }
  BitSectionIndex* created = new (memory) BitSectionIndex();
  created->tracker_ = &tracker;
  created->wholePicture_ = wholePicture;
  created->levels_ = levels;
  created->regions_ = regions;
  created->channels_ = channels;
  created->slotCount_ = static_cast<std::uint32_t>(slots);
  created->slots_ = table;
  // A startByte of 0 marks a slot with no section begun.
  for (std::uint32_t s = 0; s < created->slotCount_; ++s) table[s] = SectionSlot{0, 0, 0};
  *index = created;
  return FXENC_OK;
}

std::int32_t BitSectionIndex::Create(AllocationTracker& tracker, const ImageCodingRecord& record, bool wholePicture,
                                     BitSectionIndex** index) {
  return Create(tracker, record.streamLevels, record.regionCount, record.channelCount, wholePicture, index);
}

std::int32_t BitSectionIndex::Destroy(AllocationTracker& tracker, BitSectionIndex* index) {
  if (!index) return FXENC_OK;
  const std::int32_t slotsStatus = tracker.TrackedFree(index->slots_);
  const std::int32_t status = tracker.TrackedFree(index);
  // A failure freeing the slot table takes precedence over the object's status.
  return slotsStatus != FXENC_OK ? slotsStatus : status;
}

std::uint32_t BitSectionIndex::SlotOf(std::uint32_t r, std::uint32_t c, std::uint32_t k, std::uint32_t l) const {
  r = RegionOf(r);
  const std::uint32_t L = levels_, R = regions_, NC = channels_;
  // slotCount_ is the no-slot answer that each caller checks.
  if (c >= NC || r >= R) return slotCount_;
  if (k <= kContrastScales) return l < L ? ((NC * r + c) * 5 + k) * L + l : slotCount_;
  // Level entries follow all other slots: with the numbers above, level 2 is slot 96 + 2 = 98.
  if (k == kLevelEntries) return l < L ? (5 * L + 1) * R * NC + l : slotCount_;
  // Reserved slots sit after the class slots of every region and channel: with 3 levels, 2 regions
  // and 3 channels, region 1, channel 2 gives (30 + 1) x 3 + 2 = 95.
  if (k == kReservedClass) return (5 * L * R + r) * NC + c;
  return slotCount_;
}

void BitSectionIndex::BeginSection(std::uint32_t r, std::uint32_t c, std::uint32_t k, std::uint32_t l,
                                   const std::uint8_t* cursor, std::uint32_t pending) {
  const std::uint32_t s = SlotOf(r, c, k, l);
  if (s >= slotCount_ || !base_ || cursor < base_) return;
  const std::uint64_t bit = static_cast<std::uint64_t>(cursor - base_) * 8 + pending;
  // Both fields are one-based so that 0 keeps meaning unset: a cursor 10 bytes past base_ with 3
  // pending bits gives bit 83, startByte 11, startBit 4.
  slots_[s].startByte = static_cast<std::uint32_t>(bit / 8 + 1);
  slots_[s].startBit = static_cast<std::uint32_t>(bit % 8 + 1);
  slots_[s].length = 0;
}

void BitSectionIndex::EndSection(std::uint32_t r, std::uint32_t c, std::uint32_t k, std::uint32_t l,
                                 const std::uint8_t* cursor, std::uint32_t pending) {
  const std::uint32_t s = SlotOf(r, c, k, l);
  if (s >= slotCount_ || !base_ || cursor < base_ || slots_[s].startByte == 0) return;
  SectionSlot& slot = slots_[s];
  const std::uint64_t end = static_cast<std::uint64_t>(cursor - base_) * 8 + pending;
  const std::uint64_t start = StartBitOf(slot);
  // A section with no bits is cleared back to unset.
  if (end <= start) {
    slot = SectionSlot{0, 0, 0};
    return;
  }
  slot.length = static_cast<std::uint32_t>(end - start);
  if (slot.length > largest_) largest_ = slot.length;
}

void BitSectionIndex::JoinRegionStream(std::uint32_t destinationOffset, std::uint32_t r) {
  if (!wholePicture_ || r >= regions_) return;
  auto shift = [&](std::uint32_t s) {
    // Only begun slots move, so unset ones stay 0; reserved-class slots are not moved.
    if (s < slotCount_ && slots_[s].startByte != 0) slots_[s].startByte += destinationOffset;
  };
  for (std::uint32_t c = 0; c < channels_; ++c)
    for (std::uint32_t k = kSplitMap; k <= kContrastScales; ++k)
      for (std::uint32_t l = 0; l < levels_; ++l) shift(SlotOf(r, c, k, l));
  // Level-entry slots do not depend on the region and move only with region 0.
  if (r == 0)
    for (std::uint32_t l = 0; l < levels_; ++l) shift(SlotOf(0, 0, kLevelEntries, l));
}

}  // namespace ov::fxenc
