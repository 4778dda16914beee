// The fractal compressor's searches on 256 x 256 regions of the sample images at speed 1.
//
//   fxsearch [image files or folders...]   (default: the sample images)
//
// First, per image and kernel, range blocks searched per second by each kernel version (every
// block of channel 0 searched, tables built beforehand and not timed), and each vector
// version's speed as a multiple of the plain one's. Then each schedule entry's share of the
// time of coding a region in both passes with the process's kernel version.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compressor/model/BlockSums.h"
#include "compressor/planes/ChannelPlanes.h"
#include "compressor/search/ChannelPass.h"
#include "compressor/search/GlobalSearch.h"
#include "compressor/search/LargeBlockSearch.h"
#include "compressor/search/RangeCandidates.h"
#include "compressor/search/RefinementSearch.h"
#include "compressor/search/SmallBlockSearch.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/compressor/SearchFixtures.h"

namespace {

using namespace ov::fxenc;
using Clock = std::chrono::steady_clock;

// Side of the square region every bench codes: crops, planes, block-sum tables and block counts
// all use it, and main skips images narrower or shorter than 256 so the crop offsets below never
// go negative.
constexpr std::uint32_t kSide = 256;
// Plain comes first so plainRate is set before any vector level divides by it; levels the
// processor lacks are skipped in TimeKernels.
const SearchKernelLevel kLevels[] = {SearchKernelLevel::kPlain, SearchKernelLevel::kSse2, SearchKernelLevel::kAvx2};

// A 256 x 256 crop from the middle of an image, as B, G, R pixels.
std::vector<std::uint8_t> CropBgr(const ov::ImageFile& image) {
  // Three bytes per pixel with a row stride of 3 * kSide, the stride Bench passes to
  // DescribePicture.
  std::vector<std::uint8_t> bgr(kSide * kSide * 3);
  // Centres the crop: a 512-wide image gives x0 = (512 - 256) / 2 = 128, so columns 128 to 383 are
  // taken.
  const std::int32_t x0 = (image.width - static_cast<std::int32_t>(kSide)) / 2;
  const std::int32_t y0 = (image.height - static_cast<std::int32_t>(kSide)) / 2;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const std::uint8_t* p = image.Row(y0 + y) + std::size_t(x0 + x) * image.channels;
      const bool colour = image.channels >= 3;
      std::uint8_t* q = bgr.data() + (std::size_t{y} * kSide + x) * 3;
      // Colour images have their first three samples written in reverse order; gray images repeat
      // their one sample in all three, and any samples after the third are ignored.
      q[0] = colour ? p[2] : p[0];
      q[1] = colour ? p[1] : p[0];
      q[2] = p[0];
    }
  }
  return bgr;
}

// A region of one picture with its planes, ready for search runs.
struct Bench {
  // Bench owns the context; its destructor body runs before the members are destroyed, so the
  // tracked allocations are freed while the context still exists.
  std::unique_ptr<CompressorContext> context = testing::NewContext(1, 50);
  ImageCodingRecord record;
  CodingSchedule* schedule = nullptr;
  Region region;
  // context->imageBuffer points into this vector, so it must not be resized or replaced while the
  // Bench is in use.
  std::vector<std::uint8_t> picture;

  // DescribePicture sets schedule through its out argument, and imageBuffer must be set before
  // ExtractColourPlanes reads it; a failed extraction ends the process.
  explicit Bench(std::vector<std::uint8_t> bgr) : picture(std::move(bgr)) {
    record = testing::DescribePicture(*context, kSide, kSide, 3 * kSide, 3, &schedule);
    region = testing::PartitionPicture(kSide, kSide)[0];
    context->imageBuffer = picture.data();
    if (ExtractColourPlanes(*context, record, region) != 0) std::exit(1);
  }
  ~Bench() { context->tracker.FreeAllTracked(); }

  // The job the dispatcher fills for an entry on channel 0, with every block marked.
  struct Run {
    SearchJob job;
    std::vector<std::uint8_t> cells;
    BlockList list;
    std::vector<RangeCode> codes;
  };
  // Builds channel 0's domain images and block sums for the entry's block size, fills the job,
  // then marks every block of the region. With trees given, the dispatcher is not run and the
  // caller fills the job's remaining fields.
  void Prepare(std::uint32_t entry, Run& run, RangeTree* trees) {
    const ClassDescriptor& e = schedule->entries[entry];
    BuildPassDomainImages(*context, region, record, 0);
    BuildBlockSumTable(*context, region, e.blockSize, region.planes[0][0], kSide, kSide, kSide, 0, 0, 1);
    // A tree coded everywhere at no cost: the dispatcher fills the job and searches nothing.
    RangeTree covered[3];
    // Only channel 0's tree is initialised; 16-pixel steps give 16 x 16 = 256 candidates at the
    // last level, all pointing at the one RangeCode.
    covered[0].InitialiseForRegion(region, 0, record.levelCount - 1);
    RangeCode free;
    for (std::uint16_t y = 0; y < kSide; y += 16)
      for (std::uint16_t x = 0; x < kSide; x += 16) {
        free.x = x, free.y = y;
        covered[0].AddCandidate({record.levelCount - 1, 0, &free});
      }
    RangeClassRequest request;
    request.trees = trees ? trees : covered;
    request.log2Size = static_cast<std::uint32_t>(Log2OfBlock(e.blockSize));
    request.region = &region;
    request.record = &record;
    request.schedule = schedule;
    request.entryIndex = entry;
    // With the region already covered, the dispatcher only fills the job, so the timed search
    // later does all the work.
    if (!trees) EncodeRangeClass(*context, request, run.job);
    // One cell per block: 8 x 8 blocks give 32 x 32 = 1024, 2 x 2 blocks give 128 x 128 = 16384.
    const std::uint32_t blocks = (kSide / e.blockSize) * (kSide / e.blockSize);
    run.cells.assign(blocks, 1);
    run.list.cellCount = run.list.markedCount = blocks;
    run.list.cells = run.cells.data();
    // One code per block, written again on every timed run.
    run.codes.assign(blocks, RangeCode());
    run.job.blockList = &run.list;
    run.job.codes = run.codes.data();
  }
};

// One untimed warm-up call, then at least three runs and until 0.3 s have been spent; the fastest
// run is returned. Any value the callable returns is ignored.
template <class Search>
double SecondsPerRun(Search search) {
  search();
  double best = 1e30, total = 0;
  for (int run = 0; run < 3 || total < 0.3; ++run) {
    const Clock::time_point start = Clock::now();
    search();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = seconds < best ? seconds : best;
    total += seconds;
  }
  return best;
}

struct KernelRow {
  const char* name;
  std::uint32_t entry;
};
// Each row names a schedule entry index; the table's order is the printed order.
const KernelRow kKernels[] = {{"local 2x2", 7},  {"local 4x4", 4},  {"local 8x8", 1},     {"local 16x16", 0},
                              {"global 8x8", 2}, {"global 4x4", 5}, {"refinement 8x8", 3}};

// One ratio per image under "kernel level", e.g. "local 8x8 avx2"; main prints their geometric
// mean.
std::map<std::string, std::vector<double>> g_speedups;

void TimeKernels(const std::string& name, const std::vector<std::uint8_t>& bgr) {
  for (const KernelRow& row : kKernels) {
    std::printf("%-12s %-16s", name.c_str(), row.name);
    double plainRate = 0;
    for (SearchKernelLevel level : kLevels) {
      if (!SearchKernelLevelAvailable(level)) continue;
      // A fresh Bench per level, so each level starts from the same planes and a new context.
      Bench bench(bgr);
      CompressorContext& context = *bench.context;
      Bench::Run run;
      const ClassDescriptor& e = bench.schedule->entries[row.entry];
      double seconds = 0;
      std::uint32_t blocks = 0;
      // A step divisor of 1 marks the refinement entries; the other entries take the local or
      // global paths.
      if (e.stepDivisor == 1) {
        // Refinement runs on the first pass's trees against a rebuild of the source.
        testing::CodedRegion coded;
        ChannelPassOptions options;
        options.kernels = level;
        for (std::uint32_t c = 0; c < 3; ++c)
          coded.trees[c].InitialiseForRegion(bench.region, c, bench.record.levelCount - 1);
        context.currentPass = 0;
        // The first pass, run with the level being measured, supplies the trees that the block
        // list is built from.
        EncodeChannelsPass(context, bench.region, bench.record, coded.trees, *bench.schedule, options);
        bench.Prepare(row.entry, run, coded.trees);
        std::vector<std::uint8_t> rebuilt(bench.region.planes[0][0], bench.region.planes[0][0] + kSide * kSide);
        // Flips the lowest bit of every seventh sample (indices 0, 7, 14, ...), so the reference
        // differs slightly from the range plane.
        for (std::size_t i = 0; i < rebuilt.size(); ++i)
          rebuilt[i] = static_cast<std::uint8_t>(rebuilt[i] ^ (i % 7 == 0));
        std::vector<std::uint8_t> reference = rebuilt;
        run.job.kernels = level;
        run.job.rangePlane = bench.region.planes[0][0];
        run.job.referencePlane = reference.data();
        run.job.rangeStride = run.job.rangeWidth = run.job.rangeHeight = kSide;
        run.job.stepDivisor = 1;
        run.job.domainStep = 2;
        run.job.schedule = bench.schedule;
        run.job.blockSize = 8;
        BlockList* list = BuildBlockList(context, run.job, coded.trees[0], kSide, kSide, 3, 0, 0);
        run.codes.assign(list->markedCount, RangeCode());
        run.job.blockList = list;
        run.job.codes = run.codes.data();
        // The rate counts every cell of the list, marked or not.
        blocks = list->cellCount;
        const std::uint32_t marked = list->markedCount;
        seconds = SecondsPerRun([&] {
          // The reference and the marked count are restored before every run, so each run starts
          // from the same state.
          reference = rebuilt;
          list->markedCount = marked;
          const Clock::time_point start = Clock::now();
          LocalSearchFullScale(context, run.job);
          return std::chrono::duration<double>(Clock::now() - start).count();
        });
      } else {
        bench.Prepare(row.entry, run, nullptr);
        run.job.kernels = level;
        blocks = run.list.markedCount;
        SearchJob& job = run.job;
        // Only the entry's first contrast scale is passed to the small-block setup.
        const std::uint32_t scale = e.contrastScales[0];
        if ((e.searchKind & 3) == kSearchGlobal) {
          BuildDomainClassTree(context, job);
          seconds = SecondsPerRun([&] { GlobalSearchRanges(context, job); });
          ReleaseDomainClassTree(context, job);
        } else if (e.blockSize <= 4) {
          // Setup and release stay outside SecondsPerRun, so table building is not timed.
          e.blockSize == 2 ? SetupSmallBlock2x2(context, job, scale) : SetupSmallBlock4x4(context, job, scale);
          seconds = SecondsPerRun([&] {
            if (e.blockSize == 2)
              job.isometryCount == 1 ? LocalSearch2x2Single(context, job) : LocalSearch2x2(context, job);
            else
              job.isometryCount == 1 ? LocalSearch4x4Single(context, job) : LocalSearch4x4(context, job);
          });
          e.blockSize == 2 ? ReleaseSmallBlock2x2(context, job) : ReleaseSmallBlock4x4(context, job);
        } else {
          SetupLargeBlockSearch(context, job);
          seconds = SecondsPerRun([&] { LocalSearchLarge(context, job); });
          ReleaseLargeBlockSearch(context, job);
        }
      }
      // For example, 1024 blocks searched in 2 ms give 512000 blocks per second.
      const double rate = blocks / seconds;
      if (level == SearchKernelLevel::kPlain) {
        plainRate = rate;
        std::printf("  %6s %9.0f blocks/s", SearchKernelLevelName(level), rate);
      } else {
        std::printf("  %6s %9.0f blocks/s %5.2fx", SearchKernelLevelName(level), rate, rate / plainRate);
        g_speedups[std::string(row.name) + " " + SearchKernelLevelName(level)].push_back(rate / plainRate);
      }
    }
    std::printf("\n");
  }
}

// Each entry's time while a region is coded in both passes.
std::map<std::uint32_t, double> g_entrySeconds;
// Installed as the dispatcher in EntryShares, so every class dispatch during coding adds its time
// to its entry's total.
std::int32_t TimedDispatch(CompressorContext& context, const RangeClassRequest& request, SearchJob& job) {
  const Clock::time_point start = Clock::now();
  const std::int32_t status = EncodeRangeClass(context, request, job);
  g_entrySeconds[request.entryIndex] += std::chrono::duration<double>(Clock::now() - start).count();
  return status;
}

void EntryShares(const std::string& name, const std::vector<std::uint8_t>& bgr) {
  // Cleared so each image's shares come only from its own coding.
  g_entrySeconds.clear();
  Bench bench(bgr);
  ChannelPassOptions options;
  options.dispatcher = TimedDispatch;
  // The timed span starts before the planes are released, so that release and all work outside the
  // dispatcher fall into "other".
  const Clock::time_point start = Clock::now();
  testing::CodedRegion coded;
  ReleaseRegionPlanes(*bench.context, bench.region);
  testing::CodeRegion(*bench.context, bench.record, bench.region, *bench.schedule, options, coded);
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-12s %6.1f ms a region (%s):", name.c_str(), 1000 * total,
              SearchKernelLevelName(DefaultSearchKernelLevel()));
  double searched = 0;
  for (const auto& [entry, seconds] : g_entrySeconds) {
    const ClassDescriptor& e = bench.schedule->entries[entry];
    // The low two bits of searchKind mark global entries; the remaining entries are refinement
    // when the step divisor is 1, local otherwise.
    const char* kind = (e.searchKind & 3) == kSearchGlobal ? "g" : (e.stepDivisor == 1 ? "r" : "l");
    std::printf("  %u:%u%s %4.1f%%", entry, e.blockSize, kind, 100 * seconds / total);
    searched += seconds;
  }
  // Whatever the dispatched entries did not take, e.g. 40 ms of a 50 ms region leaves 20%.
  std::printf("  other %4.1f%%\n", 100 * (total - searched) / total);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::vector<std::string> files = ov::ListImageFiles(args, OV_TESTIMAGES_DIR);
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> crops;
  for (const std::string& file : files) {
    ov::ImageFile image;
    std::string error;
    // Images that cannot be read or are smaller than 256 in either side are skipped; for a small
    // image the error text is empty.
    if (!ov::ReadImageFile(file, &image, &error) || image.width < 256 || image.height < 256) {
      std::fprintf(stderr, "%s: skipped %s\n", file.c_str(), error.c_str());
      continue;
    }
    crops.push_back({ov::ImageName(file), CropBgr(image)});
  }
  std::printf("Range blocks searched per second on channel 0 of a 256 x 256 region, speed 1 (vector / plain)\n");
  for (const auto& [name, bgr] : crops) TimeKernels(name, bgr);
  std::printf("\nGeometric mean over the images (vector / plain):\n");
  for (const auto& [kernel, ratios] : g_speedups) {
    // Mean of the logarithms, then exp: ratios 2 and 8 give exp(ln 16 / 2) = 4.
    double log = 0;
    for (double r : ratios) log += std::log(r);
    std::printf("  %-24s %5.2fx\n", kernel.c_str(), std::exp(log / ratios.size()));
  }
  std::printf("\nShare of a region's time by schedule entry (entry:size, l local, g global, r refinement)\n");
  // Coding runs with the process's default kernel level, which is printed with each row.
  for (const auto& [name, bgr] : crops) EntryShares(name, bgr);
  return 0;
}
