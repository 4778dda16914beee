#include "tests/platform/fxdec32/AllocationMeter.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "pixels/Allocator.h"

namespace ov::testing::meter {
namespace {

// Each block of operator new carries its size in front, so that delete knows what it gives
// back; 16 bytes keep the block as aligned as malloc's.
constexpr std::size_t kHeader = 16;

std::atomic<std::size_t> g_held{0}, g_peak{0}, g_mark{0}, g_largest{0}, g_ceiling{0};

void Asked(std::size_t n) noexcept {
  std::size_t largest = g_largest.load();
  while (n > largest && !g_largest.compare_exchange_weak(largest, n)) {
  }
}
void Hold(std::size_t n) noexcept {
  const std::size_t held = g_held.fetch_add(n) + n;
  std::size_t peak = g_peak.load();
  while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
  }
}

void* Take(std::size_t n) noexcept {
  Asked(n);
  const std::size_t ceiling = g_ceiling.load();
  if ((ceiling != 0 && n > ceiling) || n > SIZE_MAX - kHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!block) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = n;
  Hold(n);
  return block + kHeader;
}

void Give(void* p) noexcept {
  if (!p) return;
  unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
  g_held.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

// The library's blocks carry no size, so their sizes are kept here: an open-addressed table
// (linear probing, deletion by shifting back) that allocates nothing itself. A block taken
// before the watch began is not in it, and its release is not counted either.
class LibraryBlocks {
 public:
  void Add(const void* block, std::size_t bytes) noexcept {
    Lock lock(busy_);
    if (++count_ > kSlots / 2) {
      std::fputs("AllocationMeter: more library blocks live than its table holds\n", stderr);
      std::abort();
    }
    std::size_t i = Slot(block);
    while (slots_[i].block) i = (i + 1) % kSlots;
    slots_[i] = {block, bytes};
  }
  // The size of block, forgotten; 0 when it was not taken under the watch.
  std::size_t Remove(const void* block) noexcept {
    Lock lock(busy_);
    std::size_t i = Slot(block);
    while (slots_[i].block && slots_[i].block != block) i = (i + 1) % kSlots;
    if (!slots_[i].block) return 0;
    const std::size_t bytes = slots_[i].bytes;
    --count_;
    // Moves back each later entry of the run whose home slot lies at or before the gap.
    std::size_t gap = i;
    for (std::size_t j = (i + 1) % kSlots; slots_[j].block; j = (j + 1) % kSlots) {
      const std::size_t home = Slot(slots_[j].block);
      if ((j > gap && (home <= gap || home > j)) || (j < gap && home <= gap && home > j)) {
        slots_[gap] = slots_[j];
        gap = j;
      }
    }
    slots_[gap] = {};
    return bytes;
  }

 private:
  static constexpr std::size_t kSlots = std::size_t{1} << 16;
  struct Entry {
    const void* block;
    std::size_t bytes;
  };
  struct Lock {
    explicit Lock(std::atomic_flag& f) : flag(f) {
      while (flag.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~Lock() { flag.clear(std::memory_order_release); }
    std::atomic_flag& flag;
  };
  static std::size_t Slot(const void* block) noexcept {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull >> 48) %
           kSlots;
  }
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::size_t count_ = 0;
  Entry slots_[kSlots] = {};
};

LibraryBlocks g_library;

void LibraryAsked(void* block, std::size_t bytes) noexcept {
  Asked(bytes);
  if (!block) return;
  g_library.Add(block, bytes);
  Hold(bytes);
}
void LibraryGiven(const void* block) noexcept { g_held.fetch_sub(g_library.Remove(block)); }

const allocation_control::Watcher kWatcher{LibraryAsked, LibraryGiven};
struct WatchFromTheStart {
  WatchFromTheStart() { allocation_control::Watch(&kWatcher); }
} g_watch;

}  // namespace

void Mark() {
  g_mark = g_held.load();
  g_peak = g_mark.load();
  g_largest = 0;
}
std::size_t PeakAboveMark() { return g_peak.load() - g_mark.load(); }
std::size_t LargestRequest() { return g_largest.load(); }
void RefuseAbove(std::size_t bytes) {
  g_ceiling = bytes;
  allocation_control::LimitBytes(bytes);
}

}  // namespace ov::testing::meter

using ov::testing::meter::Give;
using ov::testing::meter::Take;

void* operator new(std::size_t n) {
  if (void* p = Take(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = Take(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
