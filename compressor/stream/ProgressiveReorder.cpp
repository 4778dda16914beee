// The progressive reordering of a bit-section index: one walk over the sections in level
// order that gathers them into a block of the reordered size. Moving each section into
// place inside the buffer instead would shift everything not yet placed once per section,
// which grows with the square of the number of regions.
#include <algorithm>

#include "compressor/Fxenc32.h"
#include "compressor/interface/AllocationTracker.h"
#include "compressor/stream/BitAppender.h"
#include "compressor/stream/BitSectionIndex.h"

namespace ov::fxenc {
namespace {

// Follows the sections in the order they take in the reordered code and works out each
// group's pad. A pad reaches the next byte boundary, or further when bits that belong to
// no section (a region's flush bits) lie between the group's end and the next section
// not yet placed: the pad then takes them up to the last byte boundary before that
// section, as rotating the sections into place would leave them.
class ReorderWalk {
 public:
  ReorderWalk(const BitSectionIndex& index, const std::uint32_t* order, const std::uint64_t* lengthBefore,
              std::uint32_t sectionCount, std::uint8_t* placed)
      : index_(index), order_(order), lengthBefore_(lengthBefore), count_(sectionCount), placed_(placed) {}

  // Runs the walk; sink.Copy(startBit, bits) and sink.Zeros(bits) receive the output in
  // order. Fills the byte counts and returns the reordered length in bits.
  template <class Sink>
  std::uint64_t Run(Sink& sink, std::uint32_t* regionLevelBytes, std::uint32_t* levelTotals) {
    Restart();
    const std::uint32_t L = index_.Levels(), R = index_.Regions(), NC = index_.Channels();
    std::uint64_t groupBits;
    for (std::uint32_t l = 0; l < L; ++l) levelTotals[l] = 0;

    for (std::uint32_t i = 0; i < R; ++i) {
      groupBits = 0;
      for (std::uint32_t c = 0; c < NC; ++c) groupBits += Move(index_.SlotOf(i, c, kBlockMeans, 0), sink);
      groupBits += Pad(sink);
      for (std::uint32_t l = 0; l < L; ++l) regionLevelBytes[i * L + l] = 0;
      regionLevelBytes[i * L] = static_cast<std::uint32_t>(groupBits / 8);
    }
    for (std::uint32_t l = 1; l < L; ++l) {
      groupBits = Move(index_.SlotOf(0, 0, kLevelEntries, l - 1), sink);
      groupBits += Pad(sink);
      levelTotals[l] = static_cast<std::uint32_t>(groupBits / 8);
      for (std::uint32_t i = 0; i < R; ++i) {
        groupBits = 0;
        for (std::uint32_t c = 0; c < NC; ++c) {
          groupBits += Move(index_.SlotOf(i, c, kSplitMap, l - 1), sink);
          groupBits += Move(index_.SlotOf(i, c, kBlockMeans, l), sink);
          groupBits += Move(index_.SlotOf(i, c, kAddresses, l - 1), sink);
          groupBits += Move(index_.SlotOf(i, c, kIsometries, l - 1), sink);
          groupBits += Move(index_.SlotOf(i, c, kContrastScales, l - 1), sink);
        }
        groupBits += Pad(sink);
        regionLevelBytes[i * L + l] = static_cast<std::uint32_t>(groupBits / 8);
      }
    }
    return position_;
  }

 private:
  void Restart() {
    position_ = 0;
    firstInPlace_ = 0;
    takenUpTo_ = 0;
    takenUpToRank_ = 0;
    std::fill(placed_, placed_ + index_.SlotCount(), std::uint8_t{0});
  }

  template <class Sink>
  std::uint64_t Move(std::uint32_t s, Sink& sink) {
    if (s >= index_.SlotCount()) return 0;
    const SectionSlot& slot = index_.Slot(s);
    if (slot.startByte == 0 || slot.length == 0) return 0;
    sink.Copy(BitSectionIndex::StartBitOf(slot), slot.length);
    placed_[s] = 1;
    position_ += slot.length;
    return slot.length;
  }

  template <class Sink>
  std::uint64_t Pad(Sink& sink) {
    if ((position_ & 7) == 0) return 0;
    const std::uint64_t nextBoundary = (position_ | 7) + 1;
    std::uint64_t newStart = nextBoundary;
    while (firstInPlace_ < count_ && placed_[order_[firstInPlace_]]) ++firstInPlace_;
    if (firstInPlace_ < count_) {
      // Bits between the last take-up point and the next section still in place that no
      // placed section accounts for: they lie between the group's end and that section.
      const std::uint64_t next = BitSectionIndex::StartBitOf(index_.Slot(order_[firstInPlace_]));
      const std::uint64_t loose =
          (next - takenUpTo_) - (lengthBefore_[firstInPlace_] - lengthBefore_[takenUpToRank_]);
      const std::uint64_t sectionAt = (position_ + loose) & ~std::uint64_t{7};
      if (sectionAt > newStart) newStart = sectionAt;
      takenUpTo_ = next;
      takenUpToRank_ = firstInPlace_;
    }
    const std::uint64_t pad = newStart - position_;
    sink.Zeros(pad);
    position_ = newStart;
    return pad;
  }

  const BitSectionIndex& index_;
  const std::uint32_t* order_;         // non-empty slots by start position
  const std::uint64_t* lengthBefore_;  // bits of the sections before each rank
  std::uint32_t count_;
  std::uint8_t* placed_;  // per slot
  std::uint64_t position_ = 0;
  std::uint32_t firstInPlace_ = 0;  // rank of the first section not yet placed
  std::uint64_t takenUpTo_ = 0;     // loose bits before this position are taken up
  std::uint32_t takenUpToRank_ = 0;
};

struct CountingSink {
  void Copy(std::uint64_t, std::uint64_t) {}
  void Zeros(std::uint64_t) {}
};

struct GatheringSink {
  const std::uint8_t* source;
  std::size_t sourceSize;
  BitAppender out;
  void Copy(std::uint64_t start, std::uint64_t bits) { out.Append(source, sourceSize, start, bits); }
  void Zeros(std::uint64_t bits) { out.AppendZeros(bits); }
};

}  // namespace

std::int32_t BitSectionIndex::ReorderProgressive(std::uint8_t* buffer, std::size_t capacity,
                                                 std::uint32_t* regionLevelBytes, std::uint32_t* levelTotals) {
  AllocationTracker& tracker = *tracker_;
  std::uint32_t count = 0;
  for (std::uint32_t s = 0; s < slotCount_; ++s) count += slots_[s].startByte != 0 && slots_[s].length != 0;

  // One work block: the sections by position, their running lengths, a placed flag per slot.
  const std::size_t orderBytes = std::size_t{count} * sizeof(std::uint32_t);
  const std::size_t lengthOffset = (orderBytes + 7) & ~std::size_t{7};
  const std::size_t placedOffset = lengthOffset + (std::size_t{count} + 1) * sizeof(std::uint64_t);
  std::uint8_t* work = static_cast<std::uint8_t*>(tracker.TrackedAlloc(placedOffset + slotCount_));
  if (!work) return FXENC_NO_MEMORY;
  std::uint32_t* order = reinterpret_cast<std::uint32_t*>(work);
  std::uint64_t* lengthBefore = reinterpret_cast<std::uint64_t*>(work + lengthOffset);
  std::uint8_t* placed = work + placedOffset;

  std::uint32_t n = 0;
  for (std::uint32_t s = 0; s < slotCount_; ++s)
    if (slots_[s].startByte != 0 && slots_[s].length != 0) order[n++] = s;
  std::sort(order, order + n, [this](std::uint32_t a, std::uint32_t b) {
    return StartBitOf(slots_[a]) < StartBitOf(slots_[b]);
  });
  lengthBefore[0] = 0;
  const std::uint64_t bufferBits = std::uint64_t{capacity} * 8;
  std::uint64_t previousEnd = 0;
  for (std::uint32_t rank = 0; rank < n; ++rank) {
    const SectionSlot& slot = slots_[order[rank]];
    const std::uint64_t start = StartBitOf(slot);
    if (start < previousEnd || start + slot.length > bufferBits) {
      tracker.TrackedFree(work);
      return FXENC_NO_MEMORY;
    }
    previousEnd = start + slot.length;
    lengthBefore[rank + 1] = lengthBefore[rank] + slot.length;
  }

  ReorderWalk walk(*this, order, lengthBefore, n, placed);
  CountingSink counter;
  const std::uint64_t totalBits = walk.Run(counter, regionLevelBytes, levelTotals);
  const std::uint64_t totalBytes = totalBits / 8;
  if (totalBytes > capacity) {
    tracker.TrackedFree(work);
    return FXENC_NO_MEMORY;
  }
  std::uint8_t* gathered = static_cast<std::uint8_t*>(tracker.TrackedAlloc(static_cast<std::size_t>(totalBytes) + 8));
  if (!gathered) {
    tracker.TrackedFree(work);
    return FXENC_NO_MEMORY;
  }
  GatheringSink sink{buffer, capacity, BitAppender(gathered)};
  walk.Run(sink, regionLevelBytes, levelTotals);
  sink.out.Finish();
  std::copy(gathered, gathered + totalBytes, buffer);
  tracker.TrackedFree(gathered);
  tracker.TrackedFree(work);
  return FXENC_OK;
}

}  // namespace ov::fxenc
