// The one place where the image library obtains memory whose failure it reports as a
// status (1, out of memory). Routing every such allocation through here keeps the
// out-of-memory paths testable: a test can make the k-th allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace ov {

// Returns null when memory runs out (or a test asked this allocation to fail).
// A request of 0 bytes still yields a distinct pointer.
void* Allocate(std::size_t bytes) noexcept;
void Release(void* block) noexcept;

// a * b, or false when the product does not fit in the result type.
inline bool CheckedMultiply(std::size_t a, std::size_t b, std::size_t* product) noexcept {
  if (a != 0 && b > SIZE_MAX / a) return false;
  *product = a * b;
  return true;
}

// Uninitialised storage for `count` trivially copyable elements; null on overflow or failure.
template <class T>
T* AllocateArray(std::size_t count) noexcept {
  std::size_t bytes;
  if (!CheckedMultiply(count, sizeof(T), &bytes)) return nullptr;
  return static_cast<T*>(Allocate(bytes));
}

// Base for heap classes of the library: `new (std::nothrow)` and `delete` go through
// Allocate and Release, and the throwing form of new is unavailable, so every
// allocation reports failure as a null pointer.
struct LibraryAllocated {
  static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
  static void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
  static void operator delete(void* block) noexcept { Release(block); }
  static void operator delete[](void* block) noexcept { Release(block); }
  static void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
  static void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
  static void* operator new(std::size_t) = delete;
  static void* operator new[](std::size_t) = delete;
  // Placement forms stay available for objects built in caller storage.
  static void* operator new(std::size_t, void* place) noexcept { return place; }
};

namespace allocation_control {
// Test hooks. The counter counts calls of Allocate since the last Reset.
// FailAt(k) makes the k-th call (1-based) from now fail; FailAt(0) disables.
void Reset() noexcept;
void FailAt(std::uint64_t k) noexcept;
std::uint64_t Count() noexcept;       // allocations since Reset
bool Fired() noexcept;                // whether the armed failure has happened
std::int64_t Live() noexcept;         // blocks allocated and not yet released
// LimitBytes(n) makes every request above n bytes fail, as a memory limit would; 0 lifts it.
void LimitBytes(std::size_t n) noexcept;
// A test watches the library's blocks (to measure what a run holds, or to fill new blocks):
// asked for every request (block null when it was refused or failed), given for every block
// before it is released. Watch(nullptr) stops; the watcher must outlive its use. Answers the
// watcher it replaces.
struct Watcher {
  void (*asked)(void* block, std::size_t bytes) noexcept;
  void (*given)(const void* block) noexcept;
};
const Watcher* Watch(const Watcher* watcher) noexcept;
}  // namespace allocation_control

}  // namespace ov
