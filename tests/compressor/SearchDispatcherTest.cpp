/*
 * Tests EncodeRangeClass, the dispatcher, and EncodeChannelsPass, which calls it for each channel
 * and class entry. DispatchFixture prepares one region of a test picture with planes, range trees
 * and domain images. Its Sums, Request and Encode methods then build block sums and run the
 * dispatcher for one schedule entry. The tests check the job fields the dispatcher fills in,
 * chroma cost weighting, runs with nothing to code, fallback of the contrast scale, and recovery
 * after each failed allocation. A spy dispatcher records call order, shared block sums, failure
 * codes and cancellation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compressor/model/BlockSums.h"
#include "compressor/planes/ChannelPlanes.h"
#include "compressor/search/ChannelPass.h"
#include "compressor/search/SearchDispatcher.h"
#include "compressor/search/SmallBlockSearch.h"
#include "tests/compressor/SearchFixtures.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

// A region of a test picture with its planes, trees, domain images of every channel and the
// block sums of one block size, ready for the dispatcher.
struct DispatchFixture {
  std::unique_ptr<CompressorContext> context;
  ImageCodingRecord record;
  CodingSchedule* schedule = nullptr;
  Region region;
  RangeTree trees[3];
  std::vector<std::uint8_t> picture;

  DispatchFixture(std::uint32_t width, std::uint32_t height, std::int32_t pass = 0) {
    // Arguments are passed as they stand. Tests later read the schedule entries, the trees and the
    // region's planes this set-up builds.
    context = testing::NewContext(1, 50);
    picture = testing::TestPicture(width, height, 3 * width, 5);
    record = testing::DescribePicture(*context, width, height, 3 * width, 3, &schedule);
    region = testing::PartitionPicture(width, height)[0];
    context->imageBuffer = picture.data();
    context->currentPass = pass;
    EXPECT_EQ(ExtractColourPlanes(*context, record, region), 0);
    for (std::uint32_t c = 0; c < 3; ++c) {
      // Each channel's tree starts from the last level of the record.
      EXPECT_EQ(trees[c].InitialiseForRegion(region, c, record.levelCount - 1), 0);
      EXPECT_EQ(BuildPassDomainImages(*context, region, record, c), 0);
      // Set after the domain images are built; the job tests expect this plane as the job's
      // referencePlane.
      region.referencePlane[c] = region.planes[c][1];
    }
  }
  // Frees everything the context tracked, including whatever a test left behind after a failure.
  ~DispatchFixture() { context->tracker.FreeAllTracked(); }

  void Sums(std::uint32_t channel, std::uint32_t side) {
    const ChannelGeometry& g = region.channel[channel];
    // Builds the sums from plane 0 of the channel over its padded size, with the padded width as
    // stride. The result is stored on the region, where the dispatcher reads it.
    ASSERT_EQ(BuildBlockSumTable(*context, region, side, region.planes[channel][0], g.paddedWidth, g.paddedHeight,
                                 g.paddedWidth, channel, 0, 1),
              0);
  }

  RangeClassRequest Request(std::uint32_t channel, std::uint32_t entry) {
    RangeClassRequest r;
    r.trees = trees;
    // Searches each channel against its own domain.
    r.domainChannel = r.channel = channel;
    const ClassDescriptor& e = schedule->entries[entry];
    r.log2Size = static_cast<std::uint32_t>(Log2OfBlock(e.blockSize));
    r.region = &region;
    r.record = &record;
    r.schedule = schedule;
    r.entryIndex = entry;
    r.entryRate = e.BaseRate();
    // Both rates come from the entry's base rate, so no other entry lowers the smallest rate.
    r.smallestRate = e.BaseRate();
    return r;
  }

  std::int32_t Encode(std::uint32_t channel, std::uint32_t entry, SearchJob& job) {
    // Sums must exist before the dispatcher runs, so Encode builds them at the entry's block size
    // each time.
    Sums(channel, schedule->entries[entry].blockSize);
    return EncodeRangeClass(*context, Request(channel, entry), job);
  }
};

TEST(SearchDispatcher, JobFieldsByChannelAndStepDivisor) {
  // 150 × 100 pads to 160 × 128, and the range fields below use those padded sizes.
  DispatchFixture f(150, 100);  // one region, padded 160 x 128
  struct Case {
    std::uint32_t channel, entry;
    std::int32_t domainStride, domainWidth, domainHeight, planeHeight, step, limit;
  };
  // Entry 3 uses the full-size domain, 160 wide and 150 × 100; the other entries use half of it.
  // For the same entry, channel 1 doubles channel 0's step, from 1 to 2 for entry 1 and from 2 to
  // 4 for entry 3.
  const Case cases[] = {
      {0, 1, 80, 75, 50, 64, 1, 30}, {1, 1, 80, 75, 50, 64, 2, 30},     {0, 2, 80, 75, 50, 64, 1, 0},
      {2, 4, 80, 75, 50, 64, 2, 60}, {0, 3, 160, 150, 100, 128, 2, 30}, {1, 3, 160, 150, 100, 128, 4, 30},
  };
  for (const Case& c : cases) {
    SearchJob job;
    ASSERT_EQ(f.Encode(c.channel, c.entry, job), 0) << c.entry;
    const ClassDescriptor& e = f.schedule->entries[c.entry];
    EXPECT_EQ(job.domainStride, c.domainStride);
    EXPECT_EQ(job.domainWidth, c.domainWidth);
    EXPECT_EQ(job.domainHeight, c.domainHeight);
    EXPECT_EQ(job.domainPlaneHeight, c.planeHeight);
    EXPECT_EQ(job.domainStep, c.step) << c.channel << " " << c.entry;
    EXPECT_EQ(job.stepDivisor, static_cast<std::int32_t>(e.stepDivisor));
    EXPECT_EQ(job.candidateLimit, c.limit);
    // Only a local entry hands its rate-cost table to the job.
    EXPECT_EQ(job.candidateCosts, e.IsLocal() ? e.rateCostTable : nullptr);
    EXPECT_EQ(job.fixedCost, e.fixedRateCost);
    EXPECT_EQ(job.rangeStride, 160);
    EXPECT_EQ(job.rangeWidth, 160);
    EXPECT_EQ(job.rangeHeight, 128);
    EXPECT_EQ(job.blockSize, static_cast<std::int16_t>(e.blockSize));
    EXPECT_EQ(job.isometryCount, e.isometryCount);
    EXPECT_EQ(job.offsetLow, -2047);
    EXPECT_EQ(job.offsetHigh, 2047);
    EXPECT_EQ(job.levelWord, 2u);
    EXPECT_EQ(job.rangePlane, f.region.planes[c.channel][0]);
    EXPECT_EQ(job.referencePlane, f.region.referencePlane[c.channel]);
    // Codes and the block list belong to one run and are left null once the dispatcher returns.
    EXPECT_EQ(job.codes, nullptr);
    EXPECT_EQ(job.blockList, nullptr);
  }
}

TEST(SearchDispatcher, ChromaCostsAreDoubled) {
  SearchJob job;
  RangeCode codes[3];
  codes[0].cost = 100;
  codes[1].cost = kNoCodeCost;
  codes[2].cost = 0x40000000;
  BlockList list;
  list.markedCount = 3;
  list.cellCount = 2;
  job.blockList = &list;
  job.codes = codes;
  job.stepDivisor = 2;
  // With three marked cells, all three costs are doubled: 100 becomes 200 and 0x40000000 becomes
  // 0x80000000.
  WeightChromaCosts(job, 2);
  EXPECT_EQ(codes[0].cost, 200u);
  EXPECT_EQ(codes[1].cost, 0xFFFFFFFEu);
  EXPECT_EQ(codes[2].cost, 0x80000000u);
  job.stepDivisor = 1;  // full-scale runs weight the records they emitted
  // The second call doubles codes[0] again, to 400, but codes[2] stays at 0x80000000.
  WeightChromaCosts(job, 2);
  EXPECT_EQ(codes[0].cost, 400u);
  EXPECT_EQ(codes[2].cost, 0x80000000u);

  // Through the dispatcher: channel 1's codes cost twice what its search finds.
  DispatchFixture f(64, 64);
  SearchJob dispatched;
  // Entry 4 is the 4 × 4 local entry.
  ASSERT_EQ(f.Encode(1, 4, dispatched), 0);
  SearchJob direct = dispatched;
  // 64 × 64 holds 256 blocks of 4 × 4; marking every cell makes the direct search find a code for
  // each one.
  std::vector<std::uint8_t> cells(256, 1);
  BlockList all;
  all.cellCount = all.markedCount = 256;
  all.cells = cells.data();
  std::vector<RangeCode> found(256);
  direct.blockList = &all;
  direct.codes = found.data();
  // The direct run uses contrast scale 12, the scale entry 4 asks for, so its costs are the
  // unweighted ones.
  ASSERT_EQ(SetupSmallBlock4x4(*f.context, direct, 12), 0);
  ASSERT_EQ(LocalSearch4x4(*f.context, direct), 0);
  ASSERT_EQ(ReleaseSmallBlock4x4(*f.context, direct), 0);
  for (const RangeCode& code : found) {
    // Level 2 is the 4 × 4 level; each block found directly must have a node holding the
    // dispatcher's doubled code.
    const RangeNode* node = f.trees[1].FindNode(code.x, code.y, 2);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->code, nullptr);
    EXPECT_EQ(node->code->cost, 2 * code.cost);
  }
}

TEST(SearchDispatcher, AnEmptyBlockListTouchesNoTable) {
  DispatchFixture f(64, 64);
  // Every root coded at no cost: no block needs a new code.
  RangeCode code;
  code.entryIndex = 0;
  code.cost = 0;
  // Puts a zero-cost candidate on each 16 × 16 root of the 64 × 64 region, so no block is left to
  // search.
  for (std::uint16_t y = 0; y < 64; y += 16)
    for (std::uint16_t x = 0; x < 64; x += 16) {
      code.x = x;
      code.y = y;
      f.trees[0].AddCandidate({4, 800, &code});
    }
  for (std::uint32_t entry : {0u, 1u, 2u, 4u, 7u}) {
    SearchJob job;
    f.Sums(0, f.schedule->entries[entry].blockSize);
    const std::int32_t tracked = f.context->tracker.Count();
    const std::uint64_t before = allocation_control::Count();
    ASSERT_EQ(EncodeRangeClass(*f.context, f.Request(0, entry), job), 0);
    // With nothing to code, the block list is the run's only allocation. The tracked count staying
    // put shows it was released, and no table was built.
    EXPECT_EQ(allocation_control::Count() - before, 1u) << "the block list alone, entry " << entry;
    EXPECT_EQ(f.context->tracker.Count(), tracked);
    EXPECT_FALSE(job.small.candidatesBuilt || job.small.windowsBuilt || job.large.built || job.classTree.built);
  }
}

TEST(SearchDispatcher, AMissingContrastScaleUsesIndexZero) {
  DispatchFixture f(64, 64);
  f.record.contrastSetCount = 2;
  f.record.contrastSet[0] = 16;
  // The contrast set holds only 16 and 8.
  f.record.contrastSet[1] = 8;  // the 4x4 local entry's 12 is missing
  SearchJob job;
  ASSERT_EQ(f.Encode(0, 4, job), 0);
  // Scale 12 is missing, so index 0 is used and the domain image is the one for 16.
  EXPECT_EQ(job.domainPlane, f.region.domainImages[0][0]);
  ASSERT_EQ(f.Encode(0, 1, job), 0);  // scale 8
  EXPECT_EQ(job.domainPlane, f.region.domainImages[0][1]);
  // Any value not in the set, here 14, gives index 0.
  EXPECT_EQ(IndexOfValue(f.record.contrastSet, 2, 14), 0u);
  EXPECT_EQ(IndexOfValue(f.record.contrastSet, 2, 8), 1u);
}

TEST(SearchDispatcher, TablesFoundBuiltOrLostAreFailuresAndTheJobStaysUsable) {
  DispatchFixture f(64, 64);
  SearchJob job;
  job.small.candidatesBuilt = true;  // as a set-up that failed half way would have left it
  // A job that arrives with a table already marked built makes the run fail with −20, and the run
  // clears the flag so that the next run succeeds.
  EXPECT_EQ(f.Encode(0, 7, job), -20);
  EXPECT_FALSE(job.small.candidatesBuilt);
  EXPECT_EQ(f.Encode(0, 7, job), 0);
  job.large.built = true;
  EXPECT_EQ(f.Encode(0, 1, job), -20);
  EXPECT_EQ(f.Encode(0, 1, job), 0);

  // Every failed allocation of a run: -20, nothing built is left, and the job serves the
  // next run with the same codes as a fresh one.
  for (std::uint32_t entry : {7u, 4u, 5u, 1u}) {
    DispatchFixture clean(64, 64);
    SearchJob fresh;
    ASSERT_EQ(clean.Encode(0, entry, fresh), 0);
    // A fresh fixture and job give the codes every recovered run must reproduce.
    const std::vector<std::uint32_t> expected = testing::TreeCodes(clean.trees[0]);
    DispatchFixture g(64, 64);
    g.Sums(0, g.schedule->entries[entry].blockSize);
    SearchJob reused;
    const std::int32_t tracked = g.context->tracker.Count();
    // Fails allocation k, with k growing by 1 + k / 6 (1, 2, …, 6, 8, 10, 12, 15, …) to keep long
    // runs short. The loop ends when no failure fired, meaning the run needed fewer than k
    // allocations.
    for (std::uint64_t k = 1;; k += 1 + k / 6) {
      std::int32_t status;
      {
        ov::testing::FailAllocation fail(k);
        status = EncodeRangeClass(*g.context, g.Request(0, entry), reused);
        if (!fail.Fired()) {
          ASSERT_EQ(status, 0);
          break;
        }
      }
      ASSERT_EQ(status, -20) << "entry " << entry << ", allocation " << k;
      EXPECT_EQ(g.context->tracker.Count(), tracked);
      // The same job is reused after each failure, so every built flag must be cleared again.
      EXPECT_FALSE(reused.small.candidatesBuilt || reused.small.windowsBuilt || reused.large.built ||
                   reused.classTree.built);
      g.trees[0].Clear();
      // The tree goes back to its starting state so that the final successful run can be compared
      // with the clean one.
      ASSERT_EQ(g.trees[0].InitialiseForRegion(g.region, 0, g.record.levelCount - 1), 0);
    }
    EXPECT_EQ(testing::TreeCodes(g.trees[0]), expected) << entry;
  }
}

// The spy records what the pass hands the dispatcher, then lets it work.
struct SpyCall {
  std::uint32_t channel, entry;
  // Read from the region before the dispatcher runs, so it shows the sums the pass prepared.
  std::uint32_t sumSize;
  std::uint64_t allocationsBefore, allocationsAfter;
};
std::vector<SpyCall> g_calls;
bool g_cancelNext = false;
// Returns 1 once the spy has set the flag; the pass treats that as a cancel.
std::int16_t FXENC_CALL CancelWhenAsked(std::int32_t, std::int32_t) { return g_cancelNext ? 1 : 0; }

std::int32_t Spy(CompressorContext& context, const RangeClassRequest& request, SearchJob& job) {
  SpyCall call{request.channel, request.entryIndex, request.region->blockSumSize[request.channel][0],
               allocation_control::Count(), 0};
  const std::int32_t status = EncodeRangeClass(context, request, job);
  call.allocationsAfter = allocation_control::Count();
  g_calls.push_back(call);
  // After channel 1, entry 4, the next progress check cancels.
  if (request.channel == 1 && request.entryIndex == 4) g_cancelNext = true;
  return status;
}

TEST(ChannelPass, EntriesByChannelAndPassAndSharedBlockSums) {
  DispatchFixture f(64, 64);
  ChannelPassOptions options;
  options.dispatcher = Spy;
  g_calls.clear();
  g_cancelNext = false;
  f.context->currentPass = 0;
  ASSERT_EQ(EncodeChannelsPass(*f.context, f.region, f.record, f.trees, *f.schedule, options), 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (const SpyCall& call : g_calls) seen.push_back({call.channel, call.entry});
  // Channel 0 runs entries 7 and 8, but the chroma channels stop at 5. Entries 3 and 6 never run
  // in pass 0.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> pass0 = {{0, 0}, {0, 1}, {0, 2}, {0, 4}, {0, 5}, {0, 7},
                                                                      {0, 8}, {1, 0}, {1, 1}, {1, 2}, {1, 4}, {1, 5},
                                                                      {2, 0}, {2, 1}, {2, 2}, {2, 4}, {2, 5}};
  EXPECT_EQ(seen, pass0);
  // Entries 1 and 2 (both 8x8) share one table of sums; a new size builds one.
  EXPECT_EQ(g_calls[1].sumSize, 8u);
  // No allocation between calls 1 and 2 shows that they share one table of 8 × 8 sums.
  EXPECT_EQ(g_calls[2].allocationsBefore, g_calls[1].allocationsAfter);
  // The gap between calls 0 and 1 is where the pass builds the new table of sums.
  EXPECT_GT(g_calls[1].allocationsBefore, g_calls[0].allocationsAfter);
  EXPECT_EQ(g_calls[3].sumSize, 4u);

  g_calls.clear();
  f.context->currentPass = 1;
  ASSERT_EQ(EncodeChannelsPass(*f.context, f.region, f.record, f.trees, *f.schedule, options), 0);
  seen.clear();
  for (const SpyCall& call : g_calls) seen.push_back({call.channel, call.entry});
  // Entry 3 runs alone in pass 1, once for each channel.
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3}, {1, 3}, {2, 3}}));
  for (std::uint32_t c = 0; c < 3; ++c) {
    EXPECT_TRUE(testing::EveryPixelCovered(f.trees[c]));
    // After the final pass, every channel is fully covered and its sums and domain images are
    // released.
    EXPECT_EQ(f.region.blockSums[c][0], nullptr);
    EXPECT_EQ(f.region.domainImages[c][0], nullptr);
  }
  for (std::uint32_t size : {1u, 2u, 4u, 8u, 16u, 32u}) EXPECT_EQ(1u << Log2OfBlock(size), size);
  // Sizes that are not powers of two, or are above 32, give −1.
  EXPECT_EQ(Log2OfBlock(3), -1);
  EXPECT_EQ(Log2OfBlock(64), -1);
}

std::int32_t CodesNothing(CompressorContext&, const RangeClassRequest&, SearchJob&) { return 0; }
std::int32_t Fails(CompressorContext&, const RangeClassRequest&, SearchJob&) { return -20; }

TEST(ChannelPass, APassThatLeavesPixelsUncodedOrFailsSaysSo) {
  DispatchFixture f(64, 64);
  // The domain images are released first, so the tracker baseline covers only what the passes
  // allocate.
  for (std::uint32_t c = 0; c < 3; ++c) ReleasePassDomainImages(*f.context, f.region, f.record, c);
  const std::int32_t tracked = f.context->tracker.Count();
  ChannelPassOptions options;
  options.dispatcher = CodesNothing;
  // A dispatcher that codes nothing leaves pixels uncovered, and the pass reports −16.
  EXPECT_EQ(EncodeChannelsPass(*f.context, f.region, f.record, f.trees, *f.schedule, options), -16);
  options.dispatcher = Fails;
  // A dispatcher's failure code passes through unchanged, and nothing the pass built stays
  // tracked.
  EXPECT_EQ(EncodeChannelsPass(*f.context, f.region, f.record, f.trees, *f.schedule, options), -20);
  EXPECT_EQ(f.context->tracker.Count(), tracked);
}

TEST(ChannelPass, ACancelInChannelOneLeavesChannelTwoUntouched) {
  DispatchFixture f(64, 64);
  for (std::uint32_t c = 0; c < 3; ++c) ReleasePassDomainImages(*f.context, f.region, f.record, c);
  const std::int32_t tracked = f.context->tracker.Count();
  f.context->progressFunction = CancelWhenAsked;
  f.context->progress.enabled = true;
  // With a period of 1, the check right after the spy sets its flag already cancels.
  f.context->progress.period = 1;  // every check reaches the progress function
  ChannelPassOptions options;
  options.dispatcher = Spy;
  g_calls.clear();
  g_cancelNext = false;
  // −2 reports the cancel; channel 1, entry 4 is the last call to reach the dispatcher.
  EXPECT_EQ(EncodeChannelsPass(*f.context, f.region, f.record, f.trees, *f.schedule, options), -2);
  EXPECT_EQ(g_calls.back().channel, 1u);
  EXPECT_EQ(g_calls.back().entry, 4u);
  // Channel 2 got no codes, while channel 1 kept those from the entries it finished.
  EXPECT_TRUE(testing::TreeCodes(f.trees[2]).empty());
  EXPECT_FALSE(testing::TreeCodes(f.trees[1]).empty());
  // What the pass built for channel 1 is released; the run's planes stay for the caller.
  EXPECT_EQ(f.context->tracker.Count(), tracked);
}

}  // namespace
}  // namespace ov::fxenc
