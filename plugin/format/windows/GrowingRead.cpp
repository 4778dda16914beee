/*
 * Reads a file's start into a handle that grows on demand. Each Next call reads one more pass
 * after the bytes already held, doubling the capacity when needed but never past readable. It then
 * relocks, so bytes() follows the handle if it moved.
 */
#include "plugin/format/windows/GrowingRead.h"

#include <algorithm>

#include "platform/hostapi/HandleEmulation.h"
#include "plugin/format/host/PIUtil.h"

namespace ov::format {

GrowingRead::GrowingRead(std::intptr_t dataFork, std::int32_t readable, std::int32_t firstCapacity)
    : dataFork_(dataFork), readable_(readable), capacity_(std::min(firstCapacity, readable)), buffer_(capacity_) {}

bool GrowingRead::Next(std::int32_t pass) {
  const std::int32_t want = std::min(pass, readable_ - have_);
  if (std::int64_t{have_} + want > capacity_) {
    capacity_ = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{capacity_} * 2, std::int64_t{have_} + want), readable_));
    SetHandleSizeOrThrow(buffer_.get(), capacity_);
  }
  bytes_ = static_cast<std::uint8_t*>(KitLockHandle(buffer_.get(), false));
  std::int32_t count = want;
  ReadDataFork(dataFork_, &count, bytes_ + have_);
  if (count <= 0) return false;
  have_ += count;
  return true;
}

}  // namespace ov::format
