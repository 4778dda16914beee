/*
 * Checks CreateResampler against a table. Expected maps each method and sample size to a kind and
 * a class test done by dynamic_cast, or by identity with the null operation. Shared answers must
 * be the same pointer on every call, not owned and need no Setup. Heap answers must be new on each
 * call, owned and need Setup. Further tests check that unserved requests run as no-ops, that every
 * injected allocation failure is reported as 1 without leaks, and that oversized regions are
 * refused before any sample is touched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "scaling/AreaAverageResampler.h"
#include "scaling/BilinearResampler.h"
#include "scaling/FilterResampler.h"
#include "scaling/FixedFilterResampler.h"
#include "scaling/ResamplerFactory.h"
#include "tests/scaling/ResampleTestPlanes.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

using testing::TestImage;

// Null is the shared no-op; Shared is one object handed out on every call; New is a fresh heap
// object each call.
enum class Kind { Null, Shared, New };

struct Answer {
  Kind kind;
  std::function<bool(PixelOperation*)> isExpectedClass;
};

template <class T>
Answer SharedOf() {
  // dynamic_cast answers non-null for T or any class derived from it.
  return {Kind::Shared, [](PixelOperation* op) { return dynamic_cast<T*>(op) != nullptr; }};
}
template <class T>
Answer NewOf() {
  return {Kind::New, [](PixelOperation* op) { return dynamic_cast<T*>(op) != nullptr; }};
}
Answer Null() {
  // The null operation is matched by identity with its single instance, not by class.
  return {Kind::Null, [](PixelOperation* op) { return op == NullPixelOperation::Instance(); }};
}

template <class S>
Answer ExpectedFor(std::uint32_t method) {
  // Methods 3 and 5 have no case here: they fall to Null. So (3, 4 bytes) goes to
  // ExpectedFor<int32_t>(3), then default, then Null, while 1 and 2 bytes catch them first in
  // Expected.
  switch (method) {
    case 0: return SharedOf<AreaAverageResampler<S>>();
    case 1: return SharedOf<BilinearResampler<S>>();
    case 2: return NewOf<CubicResampler<S>>();
    case 4: return NewOf<ShortCubicResampler<S>>();
    case 6: return NewOf<GaussianResampler<S>>();
    default: return Null();
  }
}

Answer Expected(std::uint32_t method, std::uint16_t bytes) {
  switch (bytes) {
    case 1:
      if (method == 3) return NewOf<FixedCubicResampler<std::uint8_t>>();
      if (method == 5) return NewOf<FixedShortCubicResampler<std::uint8_t>>();
      return ExpectedFor<std::uint8_t>(method);
    case 2:
      if (method == 3) return NewOf<FixedCubicResampler<std::int16_t>>();
      if (method == 5) return NewOf<FixedShortCubicResampler<std::int16_t>>();
      return ExpectedFor<std::int16_t>(method);
    case 4: return ExpectedFor<std::int32_t>(method);
    default: return Null();
  }
}

TEST(ResamplerFactory, AnswersEveryMethodAndSampleSizeAsItsTableSays) {
  // 0xFFFFFFFF is -1 read as unsigned. Together with 7 and 100, it checks methods past the table;
  // sizes 0, 3, 5 and 8 have no resampler at all.
  const std::uint32_t methods[] = {0, 1, 2, 3, 4, 5, 6, 7, 100, 0xFFFFFFFFu /* -1 */};
  const std::uint16_t sizes[] = {0, 1, 2, 3, 4, 5, 8};
  for (std::uint32_t method : methods) {
    for (std::uint16_t bytes : sizes) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", " << bytes << " bytes");
      const Answer expected = Expected(method, bytes);
      // Two calls per request let the test tell a shared object from a new one by comparing
      // pointers.
      PixelOperation* first = CreateResampler(method, bytes);
      PixelOperation* second = CreateResampler(method, bytes);
      ASSERT_NE(first, nullptr);
      ASSERT_NE(second, nullptr);
      EXPECT_TRUE(expected.isExpectedClass(first));
      if (expected.kind == Kind::New) {
        EXPECT_NE(first, second) << "a heap resampler is new on every call";
        EXPECT_EQ(first->IsOwned(), 1);
        EXPECT_EQ(first->NeedsSetup(), 1);
      } else {
        EXPECT_EQ(first, second) << "shared objects are the same on every call";
        EXPECT_EQ(first->IsOwned(), 0);
        EXPECT_EQ(first->NeedsSetup(), 0);
      }
      // Every answer, shared ones included, is disposed the same way, and the shared ones are
      // asked for again in later rounds of the loop.
      DisposeOperation(first);
      DisposeOperation(second);
    }
  }
}

TEST(ResamplerFactory, UnservedRequestsRunAsSuccessfulNoOps) {
  struct Request { std::uint32_t method; std::uint16_t bytes; };
  // Each pair is unserved: fixed cubics at 4 bytes, a 3-byte sample and the unknown method 7.
  const Request requests[] = {{3, 4}, {5, 4}, {0, 3}, {7, 1}};
  for (const Request& r : requests) {
    const std::int16_t depth = r.bytes == 4 ? 32 : 8;
    TestImage source(depth, 6, 6), target(depth, 3, 3);
    source.FillRandom(1, 0, 200);
    // The target holds a pattern other than zero, so any write by the no-op would show.
    target.Fill([](std::int32_t x, std::int32_t y) { return 7 + x + y; });
    const std::vector<std::int32_t> before = target.Samples();
    PixelOperation* op = CreateResampler(r.method, r.bytes);
    EXPECT_EQ(op, NullPixelOperation::Instance());
    // Neither run needs Setup on the null operation, and both answer 0.
    EXPECT_EQ(op->RunFitted(source.region, target.region), 0);
    EXPECT_EQ(op->Run(source.region, target.region), 0);
    EXPECT_EQ(target.Samples(), before);
  }
}

// Every heap resampler, from creation through Setup and a run to its deletion, reports a
// failed allocation as 1 and leaks nothing.
TEST(ResamplerFactory, EveryFailedAllocationOfAHeapResamplerIsReportedAndLeaksNothing) {
  // Methods 2 to 6 at 1 and 2 bytes are exactly the New answers in Expected.
  for (std::uint32_t method : {2u, 3u, 4u, 5u, 6u}) {
    for (std::uint16_t bytes : {std::uint16_t{1}, std::uint16_t{2}}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", " << bytes << " bytes");
      // 9x7 onto 13x5 widens across and shrinks down, so both passes do work.
      TestImage source(bytes == 1 ? 8 : 12, 9, 7), target(bytes == 1 ? 8 : 12, 13, 5);
      source.FillRandom(2, 0, 255);
      const std::uint64_t allocations = testing::ExpectEveryAllocationFailureHandled([&] {
        PixelOperation* op = CreateResampler(method, bytes);
        // A failed creation counts as the out-of-memory status 1.
        if (!op) return 1;
        // The holder releases the operation on every return path, so a failure after creation
        // still frees it.
        HeldOperation<PixelOperation> held(op);
        if (op->NeedsSetup()) {
          const int status = op->Setup(source.region.rect, target.region.rect);
          if (status != 0) return status;
        }
        return op->RunFitted(source.region, target.region);
      });
      EXPECT_GE(allocations, 3u);  // the object, the intermediate samples, the weights
    }
  }
}

// Sizes whose working memory cannot be addressed are refused with 1 before anything is
// read or written: the intermediate image beyond a store's 32-bit sample count, and a
// weight table whose tap indices would not fit 32 bits.
TEST(ResamplerFactory, WorkingMemoryBeyondWhatCanBeAddressedIsRefused) {
  for (std::uint32_t method : {2u, 3u, 4u, 5u, 6u}) {
    HeldOperation<PixelOperation> op(CreateResampler(method, 1));
    // Widening 10 columns to 100000 while 100000 rows remain would need an intermediate of 10^10
    // samples, past a 32-bit count.
    EXPECT_EQ(op->Setup(Rect(0, 0, 100000, 10), Rect(0, 0, 10, 100000)), 1) << method;
  }
  // The regions lie over a few samples only: a refusal must come before any access.
  TestImage tiny(8, 2, 2), target(8, 1, 1);
  // The 9 shows, at the end, whether any refused run wrote to the target.
  target.region.Fill(9);
  PixelRegion huge = tiny.region;
  // The rect claims 100000 x 100000 over a 2x2 store, so any read would leave the store.
  huge.rect = Rect(0, 0, 100000, 100000);
  PixelRegion wideTarget = target.region;
  wideTarget.rect = Rect(0, 0, 1, 100000);
  PixelRegion endless = tiny.region;
  endless.rect = Rect(0, 0, 1, INT32_MAX);  // a reduction by 2^31: a reach of 2^32 taps
  for (std::uint32_t method : {2u, 3u, 4u, 5u, 6u}) {
    HeldOperation<PixelOperation> op(CreateResampler(method, 1));
    // Run is called with no Setup and must refuse by itself.
    EXPECT_EQ(op->Run(huge, wideTarget), 1) << method;
    if (method != 4u && method != 5u) {  // the short cubics' reach stays 2 at every ratio
      EXPECT_EQ(op->Run(endless, target.region), 1) << method;
    }
  }
  // No refusal wrote into the target.
  EXPECT_EQ(target.Get(0, 0), 9);
}

}  // namespace
}  // namespace ov
