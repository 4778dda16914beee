/*
 * Tests PixelOperation's base behaviour through Recorder, a subclass that keeps the regions and
 * rects it is given and counts its own destructions. RunFitted trims the larger region to the
 * smaller one's size and channel count before calling Run, and returns Run's result. HeldOperation
 * deletes an owned heap operation once when it goes out of scope. DisposeOperation leaves alone
 * operations whose IsOwned answers 0, which includes the block copier singleton.
 */
#include <gtest/gtest.h>

#include "pixels/BlockCopier.h"
#include "pixels/PixelOperation.h"
#include "pixels/PlanarStore.h"

namespace ov {
namespace {

// Records what the base class hands to Run, and how often it is destroyed.
class Recorder : public PixelOperation {
 public:
  // owned is the answer IsOwned gives, which decides whether disposal may delete this object.
  explicit Recorder(int* deletions, int owned = 1) : deletions_(deletions), owned_(owned) {}
  ~Recorder() override { ++*deletions_; }
  int Run(const PixelRegion& s, const PixelRegion& t) override {
    source = s;
    target = t;
    // 7 is distinct from every status the base class returns itself, so it shows that RunFitted
    // passed Run's result through.
    return 7;
  }
  int IsOwned() override { return owned_; }
  int NeedsSetup() override { return 1; }
  int Setup(const Rect& s, const Rect& t) override {
    setupSource = s;
    setupTarget = t;
    return 0;
  }
  PixelRegion source, target;
  Rect setupSource, setupTarget;

 private:
  int* deletions_;
  int owned_;
};

// big spans 8 by 10 and small 3 by 4. The source is cut to 3 by 4 at its own top-left corner,
// giving Rect(1, 2, 4, 6). It keeps min(4, 2) = 2 channels, which are the first two of its list, 3
// and 2.
TEST(PixelOperation, RunFittedTrimsBothRegionsToTheCommonSizeAndChannels) {
  PlanarStore store(4, 8, 100);
  PixelRegion big, small;
  const std::uint16_t shown[] = {3, 2, 1, 0};
  big.Set(Rect(1, 2, 9, 12), &store, 10, 10, 4, shown, 0);
  small.Set(Rect(5, 5, 8, 9), &store, 10, 10, 2, shown, 1);
  int deletions = 0;
  Recorder op(&deletions, 0);
  EXPECT_EQ(op.RunFitted(big, small), 7);
  EXPECT_EQ(op.source.rect, Rect(1, 2, 4, 6));
  EXPECT_EQ(op.source.channelCount, 2);
  EXPECT_EQ(op.source.channels[0], 3);
  EXPECT_EQ(op.source.channels[1], 2);
  EXPECT_EQ(op.target.rect, small.rect);
  EXPECT_EQ(op.target.bottomUp, 1);

  // The larger side is the target: trimmed at its own top-left, keeping its first channels.
  EXPECT_EQ(op.RunFitted(small, big), 7);
  EXPECT_EQ(op.target.rect, Rect(1, 2, 4, 6));
  EXPECT_EQ(op.target.channelCount, 2);
  EXPECT_EQ(op.target.channels[1], 2);

  // A zero-sized region needs no trimming and reaches Run unchanged.
  PixelRegion empty = big;
  empty.rect = Rect(3, 3, 3, 3);
  EXPECT_EQ(op.RunFitted(empty, big), 7);
  EXPECT_EQ(op.source.rect, empty.rect);
}

TEST(PixelOperation, HolderProtocolDeletesHeapOperationsOnceAndSingletonsNever) {
  int deletions = 0;
  PlanarStore store(1, 8, 16);
  ASSERT_EQ(store.Allocate(), 0);
  PixelRegion r;
  r.SetOverStore(Rect(0, 0, 4, 4), &store);
  {
    HeldOperation<PixelOperation> held(new (std::nothrow) Recorder(&deletions));
    ASSERT_TRUE(held);
    ASSERT_NE(held->NeedsSetup(), 0);
    EXPECT_EQ(held->Setup(r.rect, r.rect), 0);
    EXPECT_EQ(held->RunFitted(r, r), 7);
  }
  EXPECT_EQ(deletions, 1);

  Recorder shared(&deletions, 0);
  // Calling DisposeOperation on a stack object is allowed only because IsOwned answers 0.
  DisposeOperation(&shared);  // IsOwned 0: left alone
  EXPECT_EQ(deletions, 1);

  // The block copier is a singleton: disposing of it leaves it usable.
  PixelOperation* copier = GetBlockCopier(1);
  EXPECT_EQ(copier->IsOwned(), 0);
  EXPECT_EQ(copier->NeedsSetup(), 0);
  DisposeOperation(copier);
  EXPECT_EQ(GetBlockCopier(1)->RunFitted(r, r), 0);
  // DisposeOperation accepts a null operation.
  DisposeOperation(nullptr);
}

}  // namespace
}  // namespace ov
