// Where every code section (one class of one level of one channel of one region) starts
// in the written code and how many bits it has, and the progressive reordering that turns
// the code, written channel by channel and class by class, into level order: for each
// level the shared group, then each region's group, every group padded with zero bits to
// a byte boundary.
//
// Slots hold positions as offsets from the start of the buffer the code was written into,
// plus one (0 marks an empty slot), so an index never depends on where a buffer lies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::fxenc {

class AllocationTracker;
struct ImageCodingRecord;

enum SectionClass : std::uint32_t {
  kSplitMap = 0,
  kBlockMeans = 1,
  kAddresses = 2,
  kIsometries = 3,
  kContrastScales = 4,
  kLevelEntries = 5,  // written once per level for the whole picture
  kReservedClass = 6,  // has slots, never written
};

struct SectionSlot {
  std::uint32_t startByte;  // offset + 1; 0 = empty
  std::uint32_t startBit;   // 1..8, 1 = the least significant bit of the byte
  std::uint32_t length;     // bits
};
static_assert(sizeof(SectionSlot) == 12, "a slot is three 32-bit words");

// Lives in the run's tracker, with its slots, so a failed run releases it with the rest.
class BitSectionIndex {
 public:
  // A whole-picture index (all regions) or a region index (one region; its region
  // argument is always taken as 0). 0 or -20.
  static std::int32_t Create(AllocationTracker& tracker, std::uint32_t levels, std::uint32_t regions,
                             std::uint32_t channels, bool wholePicture, BitSectionIndex** index);
  // The same with the stream's level count and the record's region and channel counts.
  static std::int32_t Create(AllocationTracker& tracker, const ImageCodingRecord& record, bool wholePicture,
                             BitSectionIndex** index);
  // Releases the slots and the index: 0 or the tracker's status.
  static std::int32_t Destroy(AllocationTracker& tracker, BitSectionIndex* index);

  // The buffer that cursors handed to Begin/EndSection point into.
  void SetStreamBase(const std::uint8_t* base) { base_ = base; }

  // Slot of (region, channel, class, level); SlotCount() when out of range.
  std::uint32_t SlotOf(std::uint32_t r, std::uint32_t c, std::uint32_t k, std::uint32_t l) const;
  // Record a section's start and end; the position of the next bit is the cursor plus
  // the writer's pending bits. A section of no bits leaves its slot empty.
  void BeginSection(std::uint32_t r, std::uint32_t c, std::uint32_t k, std::uint32_t l, const std::uint8_t* cursor,
                    std::uint32_t pending);
  void EndSection(std::uint32_t r, std::uint32_t c, std::uint32_t k, std::uint32_t l, const std::uint8_t* cursor,
                  std::uint32_t pending);

  // Rearranges the recorded code in buffer (the base of the recorded offsets; capacity
  // bytes may be written) into level order. Fills regionLevelBytes (regions x levels,
  // region-major) and levelTotals (levels) with byte counts. 0, or -20 when the work
  // block cannot be had, the reordered code would not fit, or a recorded section lies
  // outside the buffer or across another.
  //
  // The sections are gathered in one pass into one block of the reordered size, then
  // copied back. The pads are zero and as long as the in-place rotation of the same
  // sections would make them: a pad also takes up whatever bits lay outside any section
  // (a region's flush bits) between its group and the next section still in place.
  std::int32_t ReorderProgressive(std::uint8_t* buffer, std::size_t capacity, std::uint32_t* regionLevelBytes,
                                  std::uint32_t* levelTotals);

  // Whole-picture index: region r's code, recorded at the start of its own buffer, now
  // lies destinationOffset bytes into the joined output (region 0 brings the level entry
  // tables along).
  void JoinRegionStream(std::uint32_t destinationOffset, std::uint32_t r);

  std::uint32_t SlotCount() const { return slotCount_; }
  const SectionSlot& Slot(std::uint32_t s) const { return slots_[s]; }
  SectionSlot& Slot(std::uint32_t s) { return slots_[s]; }
  std::uint32_t Levels() const { return levels_; }
  std::uint32_t Regions() const { return regions_; }
  std::uint32_t Channels() const { return channels_; }
  bool WholePicture() const { return wholePicture_; }
  std::uint32_t LargestSection() const { return largest_; }

  // Bit position (from the buffer's first bit) of a non-empty slot.
  static std::uint64_t StartBitOf(const SectionSlot& s) {
    return (std::uint64_t{s.startByte} - 1) * 8 + (s.startBit - 1);
  }

 private:
  BitSectionIndex() = default;
  std::uint32_t RegionOf(std::uint32_t r) const { return wholePicture_ ? r : 0; }

  AllocationTracker* tracker_ = nullptr;
  bool wholePicture_ = false;
  std::uint32_t levels_ = 0, regions_ = 0, channels_ = 0;
  std::uint32_t slotCount_ = 0;
  std::uint32_t largest_ = 0;
  SectionSlot* slots_ = nullptr;
  const std::uint8_t* base_ = nullptr;
};

}  // namespace ov::fxenc
