/*
 * Turns the multiplexer's schedule into runs, each an evenly spaced series of one child's pieces,
 * so that a child's bytes can be found without replaying the interleave. Build runs Simulate twice
 * over the same const tables. The first pass counts every child's runs into first_. After a prefix
 * sum, the second pass files them into runs_, grouped by child and in ascending offset. Extract
 * then seeks straight to each recorded piece, and AvailableOf counts a child's bytes below an
 * offset from the run arithmetic alone; a failed Build leaves the index empty.
 */
#include "codec/format/MuxRunIndex.h"

namespace ov {

MuxRunIndex::~MuxRunIndex() { Clear(); }

void MuxRunIndex::Clear() {
  // Both arrays go and itemCount_ drops to 0, so after a failed Build the loops of AvailableSizes
  // and MaxAvailable do nothing and Extract refuses every index.
  Release(first_);
  Release(runs_);
  first_ = nullptr;
  runs_ = nullptr;
  itemCount_ = 0;
}

// Runs the schedule layer by layer in steps: a block of whole cycles in which every child
// still in the layer gives its full quota, then, when some child is short of a quota, one
// cycle piece by piece. Each step ends at least one child's layer, so the work is bounded
// by the runs produced.
template <class Emit>
int MuxRunIndex::Simulate(const StreamMux& mux, std::uint64_t available, std::int32_t* active,
                          std::uint32_t* left, Emit&& emit) const {
  // Offset in the interleaved data of the next byte the schedule places; layers follow one
  // another, so it carries on across layers.
  std::uint64_t pos = 0;
  for (std::uint16_t k = 0; k < mux.layerCount && pos < available; ++k) {
    std::int32_t activeCount = 0;
    for (std::int32_t i = 0; i < mux.itemCount; ++i) {
      const MuxLayer& l = mux.channels[i].layers[k];
      if (l.bytesRemaining == 0) continue;
      if (l.quota == 0) return kFormatCorrupt;  // such a layer would never end
      left[i] = l.bytesRemaining;
      active[activeCount++] = i;
    }
    while (activeCount > 0 && pos < available) {
      // rounds becomes the number of whole cycles every active child can still fill, the least
      // left[i] / q: with quotas 16 and 8 and 40 and 30 bytes left, rounds = min(2, 3) = 2 and
      // cycle = 24.
      std::uint64_t rounds = UINT64_MAX;
      std::uint64_t cycle = 0;
      for (std::int32_t j = 0; j < activeCount; ++j) {
        const std::int32_t i = active[j];
        const std::uint32_t q = mux.channels[i].layers[k].quota;
        cycle += q;
        if (left[i] / q < rounds) rounds = left[i] / q;
      }
      if (rounds > 0) {
        // Cycles that start before `available`, rounded up: with 50 bytes to go and a cycle of 24,
        // cycles start at 0, 24 and 48, so 3; only that many of the whole cycles are recorded.
        const std::uint64_t reachable = (available - pos + cycle - 1) / cycle;
        const std::uint64_t used = rounds < reachable ? rounds : reachable;
        std::uint64_t at = pos;
        for (std::int32_t j = 0; j < activeCount; ++j) {
          const std::int32_t i = active[j];
          const std::uint32_t q = mux.channels[i].layers[k].quota;
          // Each child's run starts at its place inside the cycle, after the quotas of the
          // children before it, and repeats every cycle bytes.
          emit(i, Run{at, static_cast<std::uint32_t>(cycle), static_cast<std::uint32_t>(used), q});
          left[i] -= static_cast<std::uint32_t>(q * used);
          at += q;
        }
        pos += cycle * used;
        if (used < rounds) return kFormatOk;  // the rest lies beyond the bytes present
      }
      // One cycle piece by piece when a child has less than a quota left.
      bool shortChild = false;
      for (std::int32_t j = 0; j < activeCount; ++j) {
        const std::int32_t i = active[j];
        if (left[i] != 0 && left[i] < mux.channels[i].layers[k].quota) shortChild = true;
      }
      // After the whole cycles the child that set rounds has less than a quota left; if that is
      // more than 0, one cycle is given piece by piece, each child min(left, quota), as
      // single-piece runs with stride 0.
      if (shortChild) {
        for (std::int32_t j = 0; j < activeCount && pos < available; ++j) {
          const std::int32_t i = active[j];
          const std::uint32_t q = mux.channels[i].layers[k].quota;
          if (left[i] == 0) continue;
          const std::uint32_t m = left[i] < q ? left[i] : q;
          emit(i, Run{pos, 0, 1, m});
          left[i] -= m;
          pos += m;
        }
      }
      // Children whose layer is done drop out; the kept ones stay in index order, which fixes
      // their places in the next cycle.
      std::int32_t kept = 0;
      for (std::int32_t j = 0; j < activeCount; ++j)
        if (left[active[j]] != 0) active[kept++] = active[j];
      activeCount = kept;
    }
  }
  return kFormatOk;
}

int MuxRunIndex::Build(const StreamMux& mux, std::uint64_t available) {
  Clear();
  if (mux.itemCount <= 0 || mux.channels == nullptr) return kFormatCorrupt;
  const std::size_t n = static_cast<std::size_t>(mux.itemCount);
  auto* active = AllocateArray<std::int32_t>(n);
  auto* left = AllocateArray<std::uint32_t>(n);
  // One slot more than children: the first pass counts child i's runs in first_[i + 1], and the
  // prefix sum below turns the counts into start indices, e.g. counts 2 and 3 give 0, 2, 5.
  first_ = AllocateArray<std::uint64_t>(n + 1);
  int status = active && left && first_ ? kFormatOk : kFormatNoMemory;
  if (status == kFormatOk) {
    for (std::size_t i = 0; i <= n; ++i) first_[i] = 0;
    // First pass counts each child's runs, the second one files them child by child.
    status = Simulate(mux, available, active, left, [this](std::int32_t i, const Run&) { ++first_[i + 1]; });
  }
  if (status == kFormatOk) {
    for (std::size_t i = 0; i < n; ++i) first_[i + 1] += first_[i];
    // At least one slot, so a schedule with no runs still yields a non-null array and is told
    // apart from a failed allocation.
    runs_ = AllocateArray<Run>(first_[n] > 0 ? first_[n] : 1);
    if (runs_ == nullptr) status = kFormatNoMemory;
  }
  if (status == kFormatOk) {
    // The second run files each run at its child's cursor.
    auto* cursor = AllocateArray<std::uint64_t>(n);
    if (cursor == nullptr) {
      status = kFormatNoMemory;
    } else {
      for (std::size_t i = 0; i < n; ++i) cursor[i] = first_[i];
      // Simulate reads only the const tables and resets active and left per layer, so this pass
      // emits the same runs in the same order as the counting pass and each cursor ends at
      // first_[i + 1].
      status = Simulate(mux, available, active, left,
                        [this, cursor](std::int32_t i, const Run& run) { runs_[cursor[i]++] = run; });
      Release(cursor);
    }
  }
  Release(active);
  Release(left);
  if (status != kFormatOk) {
    Clear();
    return status;
  }
  // Set only on success, so indices are refused until a build has worked.
  itemCount_ = mux.itemCount;
  return kFormatOk;
}

int MuxRunIndex::Extract(std::int32_t index, ByteStream& source, std::uint32_t dataOffset, ByteStream& sink,
                         std::uint32_t limit) const {
  if (index < 0 || index >= itemCount_) return kFormatCorrupt;
  sink.Empty();
  const std::uint64_t end = source.size > 0 ? static_cast<std::uint64_t>(source.size) : 0;
  // A limit of 0 means no limit.
  std::uint32_t e = limit != 0 ? limit : UINT32_MAX;
  for (std::uint64_t r = first_[index]; r < first_[index + 1]; ++r) {
    const Run& run = runs_[r];
    for (std::uint32_t j = 0; j < run.count; ++j) {
      const std::uint64_t at = dataOffset + run.offset + std::uint64_t{j} * run.stride;
      // A child's runs are filed in ascending offset, so once a piece starts past the source's end
      // no later one is present.
      if (at >= end) return kFormatOk;
      const std::uint32_t wanted = run.piece < e ? run.piece : e;
      std::uint32_t n = wanted;
      source.position = static_cast<std::int32_t>(at);
      const int status = sink.ReadFrom(source, &n);
      if (status != kFormatOk) return status;
      e -= n;
      // Stops when the limit is used up or a read came short, the source ending inside this piece.
      if (e == 0 || n < wanted) return kFormatOk;
    }
  }
  return kFormatOk;
}

std::uint32_t MuxRunIndex::AvailableOf(std::int32_t index, std::uint64_t n) const {
  std::uint64_t total = 0;
  for (std::uint64_t r = first_[index]; r < first_[index + 1]; ++r) {
    const Run& run = runs_[r];
    // Runs ascend, so one starting at or past n ends the count.
    if (run.offset >= n) break;
    // Pieces that start below n: all whole except perhaps the last one.
    const std::uint64_t starts =
        run.stride == 0 ? 1 : (n - run.offset + run.stride - 1) / run.stride;
    // Example: offset 10, stride 24, piece 16, count 5, n = 60: starts = ceil(50 / 24) = 3, at 10,
    // 34 and 58, the last clipped to 2 bytes, so 2 * 16 + 2 = 34 bytes.
    const std::uint64_t inside = starts < run.count ? starts : run.count;
    const std::uint64_t lastStart = run.offset + (inside - 1) * run.stride;
    const std::uint64_t lastPiece = n - lastStart < run.piece ? n - lastStart : run.piece;
    total += (inside - 1) * run.piece + lastPiece;
    // A run cut off by n means every later run lies past n too.
    if (inside < run.count) break;
  }
  // The sum may exceed 32 bits, so it is clamped.
  return total > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(total);
}

void MuxRunIndex::AvailableSizes(std::uint64_t n, std::uint32_t* out) const {
  // out must hold ItemCount() entries.
  for (std::int32_t i = 0; i < itemCount_; ++i) out[i] = AvailableOf(i, n);
}

std::uint32_t MuxRunIndex::MaxAvailable(std::uint64_t n) const {
  std::uint32_t max = 0;
  for (std::int32_t i = 0; i < itemCount_; ++i) {
    const std::uint32_t a = AvailableOf(i, n);
    if (a > max) max = a;
  }
  return max;
}

}  // namespace ov
