#include "tests/platform/fxdec32/AllocationMeter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace ov::testing::meter {
namespace {

// Each block carries its size in front, so that delete knows what it gives back; 16 bytes
// keep the block as aligned as malloc's.
constexpr std::size_t kHeader = 16;

std::atomic<std::size_t> g_held{0}, g_peak{0}, g_mark{0}, g_largest{0}, g_ceiling{0};

void* Take(std::size_t n) noexcept {
  std::size_t largest = g_largest.load();
  while (n > largest && !g_largest.compare_exchange_weak(largest, n)) {
  }
  const std::size_t ceiling = g_ceiling.load();
  if ((ceiling != 0 && n > ceiling) || n > SIZE_MAX - kHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!block) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = n;
  const std::size_t held = g_held.fetch_add(n) + n;
  std::size_t peak = g_peak.load();
  while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
  }
  return block + kHeader;
}

void Give(void* p) noexcept {
  if (!p) return;
  unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
  g_held.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void Mark() {
  g_mark = g_held.load();
  g_peak = g_mark.load();
  g_largest = 0;
}
std::size_t Held() { return g_held.load(); }
std::size_t PeakAboveMark() { return g_peak.load() - g_mark.load(); }
std::size_t LargestRequest() { return g_largest.load(); }
void RefuseAbove(std::size_t bytes) { g_ceiling = bytes; }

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
