// Where large blocks come from: own memory, then the host's buffers, then own memory again.
#include <cstring>

#include "plugin/format/windows/MemoryBlock.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

using host::KernelSeams;

class MemoryBlockTest : public PluginUnitTest {};

// A 1000-byte request fits in own memory, so the first try serves it and no host buffer is
// allocated. The locked bytes read as zero.
TEST_F(MemoryBlockTest, TakesOwnMemoryFirst) {
  MemoryBlock* block = nullptr;
  ASSERT_EQ(NewMemoryBlock(std::int32_t(1000), &block), 0);
  EXPECT_EQ(block->kind(), MemoryBlock::kOwnFirstTry);
  auto* data = static_cast<std::uint8_t*>(block->Lock(true));
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(data[i], 0) << i;
  std::memset(data, 0x5A, 1000);
  block->Unlock();
  DisposeMemoryBlock(block);
  EXPECT_EQ(OwnBlocks(), 0);
  EXPECT_EQ(services.Counters().bufferAllocations, 0);
}

// Order: own memory (2 attempts), then a host buffer, then own memory again (2 more) only when the
// host's answer is out-of-memory. In the -50 case the host's error is returned after just 2
// attempts. Without buffer procedures, both own tries are made and out-of-memory is returned.
TEST_F(MemoryBlockTest, FallsBackToTheHostAndThenToOwnMemoryOnlyForLackOfMemory) {
  struct Case {
    const char* name;
    bool capOwn;           // own memory refuses 1,000 bytes
    std::int64_t ownFailAt;  // or refuses this attempt only
    bool hostFails;
    HostErr hostError;
    bool hostBuffers;  // the record offers buffer procedures
    HostErr result;
    MemoryBlock::Kind kind;
    std::int64_t ownAttempts;
  };
  const Case cases[] = {
      {"host lends the block", true, 0, false, 0, true, 0, MemoryBlock::kHostBuffer, 2},
      {"last try of own memory", false, 2, true, kHostOutOfMemory, true, 0, MemoryBlock::kOwnLastTry, 4},
      {"nothing anywhere", true, 0, true, kHostOutOfMemory, true, kHostOutOfMemory, MemoryBlock::kNone, 4},
      {"host fails otherwise: no last try", true, 0, true, -50, true, -50, MemoryBlock::kNone, 2},
      {"host without buffers", true, 0, false, 0, false, kHostOutOfMemory, MemoryBlock::kNone, 4},
  };
  for (const Case& c : cases) {
    host::HostServices local;
    local.faults.bufferProcs = c.hostBuffers;
    if (c.hostFails) {
      local.faults.failBufferAt = 1;
      local.faults.bufferError = c.hostError;
    }
    // Each case gets a fresh services object and record, so buffer availability and host faults
    // apply to that case alone.
    HostFormatRecord r = host::NewFormatRecord(local, &spec);
    SetCurrentRecord(kFormatReadStart, &r);
    KernelSeams::ResetLimits();
    // The cap sits 500 bytes above what is live now, so a 1000-byte own allocation cannot fit.
    if (c.capOwn) KernelSeams::Meter().cap = KernelSeams::Meter().liveBytes + 500;
    KernelSeams::Meter().failAt = c.ownFailAt;

    MemoryBlock* block = nullptr;
    EXPECT_EQ(NewMemoryBlock(std::int32_t(1000), &block), c.result) << c.name;
    EXPECT_EQ(KernelSeams::Meter().attempts, c.ownAttempts) << c.name;
    // Limits are lifted before lock and dispose, so cleanup is never refused by the case's cap or
    // fault.
    KernelSeams::ResetLimits();
    if (c.result == 0) {
      ASSERT_NE(block, nullptr) << c.name;
      EXPECT_EQ(block->kind(), c.kind) << c.name;
      local.log.Clear();
      void* data = block->Lock(true);
      EXPECT_NE(data, nullptr);
      block->Unlock();
      DisposeMemoryBlock(block);
      if (c.kind == MemoryBlock::kHostBuffer) {
        // For a host-buffer block, lock, unlock and dispose map to exactly one host call each, in
        // this order.
        EXPECT_EQ(local.log.lines(), (std::vector<std::string>{"buffer lock", "buffer unlock", "buffer free"}));
      }
    } else {
      EXPECT_EQ(block, nullptr) << c.name;
    }
    EXPECT_EQ(local.Counters().liveBuffers, 0) << c.name;
    EXPECT_EQ(OwnBlocks(), 0) << c.name;
    // The fixture's record is restored for the next case and for teardown.
    SetCurrentRecord(kFormatReadStart, &record);
  }
}

// 3,000,000,000 exceeds the int32 maximum, so it is refused as out-of-memory before any own
// attempt or host buffer. A negative size is refused the same way.
TEST_F(MemoryBlockTest, SizesPastTheInt32LimitAreRefusedWithoutAnAttempt) {
  MemoryBlock* block = nullptr;
  EXPECT_EQ(NewMemoryBlock(std::int64_t(3'000'000'000), &block), kHostOutOfMemory);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(KernelSeams::Meter().attempts, 0);
  EXPECT_EQ(services.Counters().bufferAllocations, 0);
  EXPECT_EQ(NewMemoryBlock(std::int32_t(-1), &block), kHostOutOfMemory);
}

}  // namespace
}  // namespace ov::format
