/*
 * Rearranges the recorded bit sections of a buffer into a progressive order, in place, and reports
 * each group's size in bytes. A bit-buffer helper reads and writes up to 56 bits at any bit
 * position through 64-bit little-endian windows, and moves bit ranges that may overlap. The walker
 * copies each slot's start and length out of the index into its own vectors and keeps a write
 * cursor. It rotates each section of a group to the cursor, then pads the cursor to a byte
 * boundary by shifting every section not yet placed. The index itself is only read.
 */
#include "tests/compressor/InPlaceReorder.h"

#include <cstring>
#include <stdexcept>

namespace ov::fxenc::testing {
namespace {

// Bit access by 64-bit windows, read-modify-write for stores.
struct BitBuffer {
  std::uint8_t* data;
  std::size_t size;

  // Little-endian hosts only, like the rest of the tests of the bit order.
  std::uint64_t Load(std::size_t byte) const {
    // The fast path needs all 8 bytes below size; near the end, bytes past size read as zero,
    // assembled low byte first to match the memcpy result.
    if (byte + 8 <= size) {
      std::uint64_t v;
      std::memcpy(&v, data + byte, 8);
      return v;
    }
    std::uint8_t b[8] = {};
    for (std::size_t i = 0; i < 8 && byte + i < size; ++i) b[i] = data[byte + i];
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  }
  void Store(std::size_t byte, std::uint64_t v) {
    if (byte + 8 <= size) {
      std::memcpy(data + byte, &v, 8);
      return;
    }
    // Only bytes below size are written; the higher bytes of v are dropped.
    for (std::size_t i = 0; i < 8 && byte + i < size; ++i) data[byte + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  std::uint64_t Get(std::uint64_t pos, std::uint32_t n) const {  // n <= 56
    // The shift is at most 7, so with n <= 56 every wanted bit lies inside the loaded 64; e.g. pos
    // 13 reads from byte 1, shifted by 5.
    const std::uint64_t v = Load(static_cast<std::size_t>(pos >> 3)) >> (pos & 7);
    return n == 64 ? v : v & ((std::uint64_t{1} << n) - 1);
  }
  void Put(std::uint64_t pos, std::uint64_t value, std::uint32_t n) {  // n <= 56
    // The touched span, rounded up to whole bytes, must fit: pos 13 and n 56 need (13 + 56 + 7) >>
    // 3 = 9 bytes.
    if (((pos + n + 7) >> 3) > size) throw std::out_of_range("in-place reorder ran past its buffer");
    const std::size_t byte = static_cast<std::size_t>(pos >> 3);
    const std::uint32_t shift = static_cast<std::uint32_t>(pos & 7);
    const std::uint64_t mask = ((std::uint64_t{1} << n) - 1) << shift;
    Store(byte, (Load(byte) & ~mask) | ((value << shift) & mask));
  }
  // Moves n bits from src to dst; the ranges may overlap.
  void Move(std::uint64_t src, std::uint64_t dst, std::uint64_t n) {
    if (dst == src || n == 0) return;
    // Copying low chunks first when dst < src, and high chunks first otherwise, reads each source
    // chunk before any write covers it.
    if (dst < src) {
      for (std::uint64_t done = 0; done < n;) {
        const std::uint32_t k = n - done < 56 ? static_cast<std::uint32_t>(n - done) : 56;
        Put(dst + done, Get(src + done, k), k);
        done += k;
      }
    } else {
      for (std::uint64_t left = n; left > 0;) {
        const std::uint32_t k = left < 56 ? static_cast<std::uint32_t>(left) : 56;
        left -= k;
        Put(dst + left, Get(src + left, k), k);
      }
    }
  }
  void Zero(std::uint64_t pos, std::uint64_t n) {
    while (n > 0) {
      const std::uint32_t k = n < 56 ? static_cast<std::uint32_t>(n) : 56;
      Put(pos, 0, k);
      pos += k;
      n -= k;
    }
  }
};

class Walker {
 public:
  Walker(const BitSectionIndex& index, std::uint8_t* buffer, std::size_t capacity)
      : index_(index), bits_{buffer, capacity}, start_(index.SlotCount()), length_(index.SlotCount()) {
    for (std::uint32_t s = 0; s < index.SlotCount(); ++s) {
      const SectionSlot& slot = index.Slot(s);
      // A slot counts as recorded only when both its start byte and its length are nonzero; any
      // other slot keeps length 0 and is skipped everywhere.
      if (slot.startByte != 0 && slot.length != 0) {
        start_[s] = BitSectionIndex::StartBitOf(slot);
        length_[s] = slot.length;
      }
    }
  }

  InPlaceResult Run() {
    const std::uint32_t L = index_.Levels(), R = index_.Regions(), NC = index_.Channels();
    InPlaceResult result;
    result.regionLevelBytes.assign(std::size_t{R} * L, 0);
    result.levelTotals.assign(L, 0);
    // Level 0 is one group per region: the block means of every channel, then a pad.
    for (std::uint32_t i = 0; i < R; ++i) {
      std::uint64_t bits = 0;
      std::uint32_t last = kNone;
      for (std::uint32_t c = 0; c < NC; ++c) bits += MoveSection(index_.SlotOf(i, c, kBlockMeans, 0), &last);
      bits += PadToByte(last, result);
      result.regionLevelBytes[std::size_t{i} * L] = static_cast<std::uint32_t>(bits);
    }
    // Each later level starts with its shared level-entry group, then one group per region holding
    // five sections per channel.
    for (std::uint32_t l = 1; l < L; ++l) {
      std::uint32_t last = kNone;
      std::uint64_t bits = MoveSection(index_.SlotOf(0, 0, kLevelEntries, l - 1), &last);
      bits += PadToByte(last, result);
      result.levelTotals[l] = static_cast<std::uint32_t>(bits);
      for (std::uint32_t i = 0; i < R; ++i) {
        bits = 0;
        last = kNone;
        for (std::uint32_t c = 0; c < NC; ++c) {
          bits += MoveSection(index_.SlotOf(i, c, kSplitMap, l - 1), &last);
          bits += MoveSection(index_.SlotOf(i, c, kBlockMeans, l), &last);
          bits += MoveSection(index_.SlotOf(i, c, kAddresses, l - 1), &last);
          bits += MoveSection(index_.SlotOf(i, c, kIsometries, l - 1), &last);
          bits += MoveSection(index_.SlotOf(i, c, kContrastScales, l - 1), &last);
        }
        bits += PadToByte(last, result);
        result.regionLevelBytes[std::size_t{i} * L + l] = static_cast<std::uint32_t>(bits);
      }
    }
    // Padding should leave every region group a whole number of bytes; the level totals are
    // divided without this check.
    for (std::uint32_t& v : result.regionLevelBytes) {
      if (v % 8 != 0) throw std::logic_error("a group does not end on a byte boundary");
      v /= 8;
    }
    for (std::uint32_t& v : result.levelTotals) v /= 8;
    result.totalBits = w_;
    result.finalStart = start_;
    return result;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  bool Recorded(std::uint32_t s) const { return length_[s] != 0; }

  std::uint64_t MoveSection(std::uint32_t s, std::uint32_t* last) {
    // Slots that are out of range or unrecorded add nothing and leave last unchanged.
    if (s >= index_.SlotCount() || !Recorded(s)) return 0;
    const std::uint64_t start = start_[s], n = length_[s];
    if (start != w_) {
      // Rotate [w, start + n) so that the section comes first.
      std::vector<std::uint64_t> saved;
      for (std::uint64_t done = 0; done < n; done += 56) {
        const std::uint32_t k = n - done < 56 ? static_cast<std::uint32_t>(n - done) : 56;
        saved.push_back(bits_.Get(start + done, k));
      }
      bits_.Move(w_, w_ + n, start - w_);
      std::uint64_t done = 0;
      for (std::uint64_t chunk : saved) {
        const std::uint32_t k = n - done < 56 ? static_cast<std::uint32_t>(n - done) : 56;
        bits_.Put(w_ + done, chunk, k);
        done += k;
      }
      for (std::uint32_t o = 0; o < index_.SlotCount(); ++o)
        if (o != s && Recorded(o) && start_[o] >= w_ && start_[o] < start) start_[o] += n;
      start_[s] = w_;
    }
    w_ += n;
    *last = s;
    return n;
  }

  std::uint64_t PadToByte(std::uint32_t last, InPlaceResult& result) {
    if (w_ % 8 == 0) return 0;
    // The first recorded section after the group, and the end of the last one.
    std::uint32_t first = kNone;
    std::uint64_t lastEnd = 0;
    for (std::uint32_t o = 0; o < index_.SlotCount(); ++o) {
      // Only sections at or past the cursor are still unplaced.
      if (!Recorded(o) || start_[o] < w_) continue;
      if (first == kNone || start_[o] < start_[first]) first = o;
      if (start_[o] + length_[o] > lastEnd) lastEnd = start_[o] + length_[o];
    }
    std::uint64_t newStart;
    if (first == kNone) {
      newStart = (w_ / 8 + 1) * 8;
    } else {
      const std::uint64_t a = start_[first];
      // When the next section shares the cursor's byte, everything after it is pushed forward:
      // with w 21 and a 22, newStart is 24 and [22, lastEnd) moves up by 2.
      if (a / 8 == w_ / 8) {
        newStart = (w_ / 8 + 1) * 8;
        const std::uint64_t d = newStart - a;
        bits_.Move(a, a + d, lastEnd - a);
        for (std::uint32_t o = 0; o < index_.SlotCount(); ++o)
          if (Recorded(o) && start_[o] >= a) start_[o] += d;
        ++result.padsMovingForward;
      } else {
        // Otherwise the rest is pulled back to a's byte boundary: with w 21 and a 45, newStart is
        // 40, the pad is 19 bits, and because 40 > 24 it counts as a pad over loose bits.
        newStart = a / 8 * 8;
        const std::uint64_t d = a - newStart;
        bits_.Move(a, newStart, lastEnd - a);
        for (std::uint32_t o = 0; o < index_.SlotCount(); ++o)
          if (Recorded(o) && start_[o] >= a) start_[o] -= d;
        if (newStart > (w_ / 8 + 1) * 8) ++result.padsOverLooseBits;
      }
    }
    const std::uint64_t pad = newStart - w_;
    bits_.Zero(w_, pad);
    // The pad is added to the group's last section's length, so finalStart and lengths cover it.
    if (last != kNone) length_[last] += static_cast<std::uint32_t>(pad);
    w_ = newStart;
    return pad;
  }

  const BitSectionIndex& index_;
  BitBuffer bits_;
  std::vector<std::uint64_t> start_;
  std::vector<std::uint64_t> length_;
  // The write cursor, in bits; everything below it is in its final order.
  std::uint64_t w_ = 0;
};

}  // namespace

InPlaceResult InPlaceReorder(const BitSectionIndex& index, std::uint8_t* buffer, std::size_t capacity) {
  return Walker(index, buffer, capacity).Run();
}

}  // namespace ov::fxenc::testing
