/*
 * Every library allocation passes through Take, which counts the call, refuses the armed call
 * number or any request above the byte limit, and otherwise takes memory from malloc. Allocate
 * then reports the outcome to the watcher, and Release reports the block before freeing it. The
 * allocation_control hooks only set or read the shared atomics that Take consults. The watcher
 * pointer is the only one of them published with acquire and release ordering.
 */
#include "pixels/Allocator.h"

#include <atomic>
#include <cstdlib>

namespace ov {
namespace {
std::atomic<std::uint64_t> g_count{0};
std::atomic<std::uint64_t> g_failAt{0};
std::atomic<bool> g_fired{false};
std::atomic<std::int64_t> g_live{0};
std::atomic<std::size_t> g_limit{0};
std::atomic<const allocation_control::Watcher*> g_watcher{nullptr};

void* Take(std::size_t bytes) noexcept {
  // n is 1-based: after Reset and FailAt(3), calls 1 and 2 go through, and call 3 returns null and
  // marks the failure as fired.
  const std::uint64_t n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
  const std::uint64_t failAt = g_failAt.load(std::memory_order_relaxed);
  if (failAt != 0 && n == failAt) {
    g_fired.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  const std::size_t limit = g_limit.load(std::memory_order_relaxed);
  if (limit != 0 && bytes > limit) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block) g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}
}  // namespace

void* Allocate(std::size_t bytes) noexcept {
  void* block = Take(bytes);
  if (const allocation_control::Watcher* w = g_watcher.load(std::memory_order_acquire)) w->asked(block, bytes);
  return block;
}

void Release(void* block) noexcept {
  if (!block) return;
  if (const allocation_control::Watcher* w = g_watcher.load(std::memory_order_acquire)) w->given(block);
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

namespace allocation_control {
void Reset() noexcept {
  g_count = 0;
  g_failAt = 0;
  g_fired = false;
}
void FailAt(std::uint64_t k) noexcept {
  g_failAt = k == 0 ? 0 : g_count.load() + k;
  g_fired = false;
}
std::uint64_t Count() noexcept { return g_count.load(); }
bool Fired() noexcept { return g_fired.load(); }
std::int64_t Live() noexcept { return g_live.load(); }
void LimitBytes(std::size_t n) noexcept { g_limit = n; }
const Watcher* Watch(const Watcher* watcher) noexcept { return g_watcher.exchange(watcher, std::memory_order_acq_rel); }
}  // namespace allocation_control

}  // namespace ov
