/*
 * Packs one region's coded range trees into the bit stream, one channel after another, through one
 * shared bit writer and one write cursor, so sections follow each other with no byte alignment
 * between them. PackCodedStream checks the job, sets the progress rhythm and the output limit,
 * then runs a ChannelWriter per channel through split maps (with the level entry tables on channel
 * 0), block means, addresses, isometries and contrast scales, in that order. Each section is
 * bracketed by Begin/End marks in the job's bit-section index when one is given, and its bits are
 * added to the progressive level it belongs to. The first failure stops the remaining channels and
 * skips the final flush.
 */
#include "compressor/stream/CodeStreamWriter.h"

#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/ProgressReporter.h"
#include "compressor/model/CodingSchedule.h"
#include "compressor/model/RangeTree.h"
#include "compressor/stream/AddressCodeTable.h"
#include "compressor/stream/BitSectionIndex.h"
#include "compressor/stream/LevelEntryTable.h"
#include "compressor/stream/SectionWalk.h"
#include "compressor/stream/SymbolCoders.h"

namespace ov::fxenc {
namespace {

// Tree levels 4 (16x16) down to 1 (2x2) are indexed li = 0..3, so the tree level is 4 - li
// throughout; block means walk fif::kLevelIndices levels instead.
constexpr std::uint32_t kSplitLevels = 4;  // split maps and transforms of 16x16 down to 2x2

// The entries of a level and channel in schedule order, whatever their pass: ordinal k
// (1-based) of a split-map value is position k - 1 here.
struct ActiveEntries {
  std::uint32_t count = 0;
  // At most 10 entries are kept: ActiveEntriesOf stops scanning the schedule at entry 10, so later
  // entries never get an ordinal.
  std::uint32_t entries[10] = {};
  std::int32_t OrdinalOf(std::uint32_t entry) const {
    // The 1-based result leaves 0 free for the split value in SplitMap, and -1 (entry not active
    // here) makes the caller fail.
    for (std::uint32_t k = 0; k < count; ++k)
      if (entries[k] == entry) return static_cast<std::int32_t>(k) + 1;
    return -1;
  }
};

// Keeps the entries whose block size is this level's and that are enabled for the channel, in
// schedule order; e.g. entries 1 and 4 matching give {1, 4}, so entry 4 has ordinal 2.
ActiveEntries ActiveEntriesOf(const CodingSchedule& schedule, std::uint32_t li, std::uint32_t channel) {
  ActiveEntries a;
  for (std::uint32_t e = 0; e < schedule.count && e < 10; ++e)
    if (schedule.entries[e].blockSize == LevelBlockSize(li) && schedule.entries[e].channelEnabled[channel])
      a.entries[a.count++] = e;
  return a;
}

// Writes one channel's sections; the first failure sticks.
class ChannelWriter {
 public:
  // The cursor and the context's bit writer are held by reference, so every ChannelWriter of one
  // PackCodedStream call continues the same stream; any coding mode other than prefix is written
  // raw.
  ChannelWriter(CompressorContext& context, const ImageCodingRecord& record, const PackJob& job, std::uint32_t channel,
                std::uint8_t*& cursor, std::uint32_t* levelBits, std::uint32_t* countdown)
      : context_(context),
        job_(job),
        schedule_(*job.schedule),
        tree_(job.trees[channel]),
        channel_(channel),
        mode_(record.codingMode == kModePrefix ? kModePrefix : kModeRaw),
        writer_(context.run.writer),
        cursor_(cursor),
        levelBits_(levelBits),
        countdown_(countdown) {}

  std::int32_t Status() const { return status_; }
  // meanCount_ is the number of means written at the last level index, listedNodes_ the nodes
  // whose address was written; e.g. 30 means and 7 nodes give 30 * 4 / 3 + 7 = 47.
  std::uint32_t AddressCount() const { return meanCount_ * 4 / 3 + listedNodes_; }

  void SplitMaps() {
    for (std::uint32_t li = 0; li < kSplitLevels && status_ == 0; ++li) {
      // The entry table of a level is written just before that level's split map, and only by
      // channel 0 of a job with writeEntryTables set.
      if (channel_ == 0 && job_.writeEntryTables) LevelEntryTable(li);
      SplitMap(li);
    }
  }

  void BlockMeans() {
    for (std::uint32_t li = 0; li < fif::kLevelIndices && status_ == 0; ++li) {
      Begin(kBlockMeans, li);
      std::uint32_t bits = 0, means = 0;
      const std::uint32_t levelSize = LevelBlockSize(li);
      Walk(li, [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        if (!fif::OwnsMeanSlot(li, z)) return true;
        const RangeNode* node = tree_.FindCoveringCode(x, y);
        // A position with no covering code, or with an entry outside the schedule, cannot be
        // written and fails the section.
        if (!node || !node->code || node->code->entryIndex >= schedule_.count) return Fail(FXENC_UNSUPPORTED_LAYOUT);
        // Blocks coded with an entry larger than this level's block size write no mean in this
        // level's section.
        if (schedule_.entries[node->code->entryIndex].blockSize > levelSize) return true;
        std::int32_t value;
        // Prefix mode writes the tree's quantised difference; raw mode writes the plain mean, the
        // channel's first block taking the job's level, all others meanTimes8 >> 3 clamped to 255
        // (e.g. 2050 >> 3 = 256 becomes 255).
        if (mode_ == kModePrefix) {
          if (node->quantisedDifference == kUnquantised) return Fail(FXENC_UNSUPPORTED_LAYOUT);
          value = node->quantisedDifference;
        } else {
          const bool first = channel_ < kMaxChannels && node == job_.firstBlocks[channel_];
          const std::uint32_t mean = first ? job_.firstBlockLevels[channel_] : node->meanTimes8 >> 3;
          value = static_cast<std::int32_t>(mean > 255 ? 255 : mean);
        }
        std::uint32_t word = 0, length = 0;
        if (!LookupMeanCode(mode_, channel_, 4 - li, value, &word, &length)) return Fail(FXENC_UNSUPPORTED_LAYOUT);
        bits += PutBits(writer_, static_cast<std::uint16_t>(word), static_cast<std::uint16_t>(length), cursor_);
        ++means;
        return true;
      });
      End(kBlockMeans, li);
      // Means of index li count toward progressive level li, while the other sections of li count
      // toward li + 1, so level 0 holds the coarsest means and the final flush.
      levelBits_[li] += bits;
      if (li == fif::kLevelIndices - 1) meanCount_ = means;
    }
  }

  // Transform addresses, isometries and contrast scales: per level one section of each
  // class, walking each active entry's coded blocks in turn.
  void Transforms(std::uint32_t sectionClass) {
    for (std::uint32_t li = 0; li < kSplitLevels && status_ == 0; ++li) {
      const ActiveEntries active = ActiveEntriesOf(schedule_, li, channel_);
      // A level without active entries still brackets a section; with no bits written it leaves
      // its index slot empty.
      Begin(sectionClass, li);
      std::uint32_t bits = 0;
      for (std::uint32_t k = 0; k < active.count && status_ == 0; ++k) {
        const std::uint32_t e = active.entries[k];
        const ClassDescriptor& entry = schedule_.entries[e];
        Walk(li, [&](std::uint32_t x, std::uint32_t y, std::uint32_t) {
          // Only nodes coded at tree level 4 - li with entry e are visited, so a section holds its
          // blocks grouped by entry in ordinal order, each group in walk order.
          const RangeNode* node = tree_.FindNodeWithEntry(x, y, 4 - li, e);
          if (!node) return true;
          if (sectionClass == kAddresses) {
            ++listedNodes_;
            return Address(entry, *node->code, li, &bits);
          }
          if (sectionClass == kIsometries) {
            if (entry.isometryBits == 0) return true;
            // The field is the offset from the entry's base in isometryBits bits; e.g. base 2 and
            // 2 bits take isometry 5 as 3, but 6 gives 4 >> 2 = 1 and fails, as does any isometry
            // below the base, which wraps to a large value.
            const std::uint32_t value = node->code->isometry - entry.isometryBase;
            if (value >> entry.isometryBits) return Fail(FXENC_UNSUPPORTED_LAYOUT);
            bits += PutBits(writer_, static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(entry.isometryBits),
                            cursor_);
            return true;
          }
          if (entry.contrastBits == 0) return true;
          // Contrast scales follow the same rule, as the scale's index minus contrastMinimum in
          // contrastBits bits.
          const std::uint32_t value = ContrastScaleIndex(node->code->contrastScale) - entry.contrastMinimum;
          if (value >> entry.contrastBits) return Fail(FXENC_UNSUPPORTED_LAYOUT);
          bits += PutBits(writer_, static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(entry.contrastBits),
                          cursor_);
          return true;
        });
      }
      End(sectionClass, li);
      levelBits_[li + 1] += bits;
    }
  }

 private:
  template <class Visit>
  void Walk(std::uint32_t li, Visit visit) {
    // With reporting on, every position first calls ReportProgress with the shared countdown; a
    // nonzero status is recorded through Fail and the visitor returns false.
    fif::ForEachPosition(tree_.PlaneWidth(), tree_.PlaneHeight(), li, [&](std::uint32_t x, std::uint32_t y,
                                                                          std::uint32_t z) {
      if (countdown_)
        if (const std::int32_t status = ReportProgress(context_, countdown_)) return Fail(status);
      return visit(x, y, z);
    });
  }

  bool Fail(std::int32_t status) {
    // Only the first status is kept, so a later failure cannot replace the original cause;
    // returning false lets visitors write return Fail(...).
    if (status_ == 0) status_ = status;
    return false;
  }

  void Begin(std::uint32_t sectionClass, std::uint32_t li) {
    // The pending bit count travels with the cursor because up to 16 bits may still sit in the
    // accumulator; the index needs both to place the section's exact first bit.
    if (job_.index) job_.index->BeginSection(job_.region, channel_, sectionClass, li, cursor_, writer_.pending);
  }
  void End(std::uint32_t sectionClass, std::uint32_t li) {
    if (job_.index) job_.index->EndSection(job_.region, channel_, sectionClass, li, cursor_, writer_.pending);
  }

  void LevelEntryTable(std::uint32_t li) {
    Begin(kLevelEntries, li);
    std::uint32_t count = 0;
    // The count covers this block size's entries for every channel, and each listed entry, enabled
    // or not, adds three packed bytes; e.g. two entries give 8 + 2 * 24 = 56 bits.
    for (std::uint32_t e = 0; e < schedule_.count; ++e) count += schedule_.entries[e].blockSize == LevelBlockSize(li);
    std::uint32_t bits = PutBits(writer_, static_cast<std::uint16_t>(count), 8, cursor_);
    for (std::uint32_t e = 0; e < schedule_.count; ++e) {
      const ClassDescriptor& entry = schedule_.entries[e];
      if (entry.blockSize != LevelBlockSize(li)) continue;
      fif::LevelEntry described;
      described.searchKind = entry.searchKind;
      described.stepDivisor = entry.stepDivisor;
      described.channel0 = entry.channelEnabled[0];
      described.channel1 = entry.channelEnabled[1];
      described.isometryBase = entry.isometryBase;
      described.isometryCount = entry.isometryCount;
      described.contrastMinimum = entry.contrastMinimum;
      described.contrastRange = entry.contrastRange;
      std::uint8_t bytes[3];
      fif::PackLevelEntry(described, bytes);
      for (std::uint8_t b : bytes) bits += PutBits(writer_, b, 8, cursor_);
    }
    End(kLevelEntries, li);
    levelBits_[li + 1] += bits;
  }

  void SplitMap(std::uint32_t li) {
    const ActiveEntries active = ActiveEntriesOf(schedule_, li, channel_);
    // With no active entries the level has no split map at all: no symbol is written and no
    // section is marked.
    if (active.count == 0) return;
    const std::uint32_t level = 4 - li;
    QuadSymbolCoder coder(mode_, BitLength(active.count), level);
    Begin(kSplitMap, li);
    std::uint32_t bits = 0;
    Walk(li, [&](std::uint32_t x, std::uint32_t y, std::uint32_t) {
      const RangeNode* node = tree_.FindCoveringCode(x, y);
      if (!node || !node->code) return Fail(FXENC_UNSUPPORTED_LAYOUT);
      // A position split below this level writes 0, a block coded at exactly this level its
      // entry's ordinal; positions inside a coarser block write nothing.
      if (node->level > level) return true;  // inside a larger coded block
      std::int32_t value = 0;               // split
      if (node->level == level) value = active.OrdinalOf(node->code->entryIndex);
      if (value < 0) return Fail(FXENC_UNSUPPORTED_LAYOUT);
      bits += coder.Push(writer_, cursor_, static_cast<std::uint32_t>(value));
      return coder.Failed() ? Fail(FXENC_UNSUPPORTED_LAYOUT) : true;
    });
    End(kSplitMap, li);
    levelBits_[li + 1] += bits;
  }

  bool Address(const ClassDescriptor& entry, const RangeCode& code, std::uint32_t li, std::uint32_t* bits) {
    std::uint32_t word = 0, length = 0;
    // Local entries code the candidate through the entry's address table at tree level 4 - li; raw
    // mode also requires the word to fit its length.
    if (entry.IsLocal()) {
      const AddressCodeTable table(mode_, entry.addressBits, entry.stepDivisor);
      if (table.Lookup(code.candidateCode, length, word, 4 - li) != 0 || length == 0) return Fail(FXENC_UNSUPPORTED_LAYOUT);
      if (mode_ == kModeRaw && (word >> length) != 0) return Fail(FXENC_UNSUPPORTED_LAYOUT);
      *bits += PutBits(writer_, static_cast<std::uint16_t>(word), static_cast<std::uint16_t>(length), cursor_);
      return true;
    }
    // The index of the domain position on the channel's grid of domain positions.
    const std::uint32_t s = schedule_.entries[0].channelScale[channel_];
    if (s == 0) return Fail(FXENC_UNSUPPORTED_LAYOUT);
    // Other entries write the domain's cell on a grid of step s: e.g. width 100, height 60 and s 8
    // give 13 x 8 cells, and domainX 24, domainY 16 with step divisor 2 give cell 6 + 4 * 13 = 58,
    // in BitLength(103) bits.
    const std::uint32_t nx = (tree_.PlaneWidth() - 1) / s + 1, ny = (tree_.PlaneHeight() - 1) / s + 1;
    const std::uint32_t ix = code.domainX * entry.stepDivisor / s, iy = code.domainY * entry.stepDivisor / s;
    if (ix >= nx || iy >= ny) return Fail(FXENC_UNSUPPORTED_LAYOUT);
    const std::uint32_t value = ix + iy * nx;
    // PutBits takes at most 16 bits per call, so a longer field goes as its low 16 bits followed
    // by the rest.
    length = BitLength(nx * ny - 1);
    *bits += PutBits(writer_, static_cast<std::uint16_t>(value & 0xFFFF), static_cast<std::uint16_t>(length < 16 ? length : 16),
                     cursor_);
    if (length > 16)
      *bits += PutBits(writer_, static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(length - 16), cursor_);
    return true;
  }

  CompressorContext& context_;
  const PackJob& job_;
  const CodingSchedule& schedule_;
  RangeTree& tree_;
  std::uint32_t channel_;
  std::uint32_t mode_;
  BitWriter& writer_;
  std::uint8_t*& cursor_;
  std::uint32_t* levelBits_;
  std::uint32_t* countdown_;
  std::int32_t status_ = 0;
  std::uint32_t meanCount_ = 0, listedNodes_ = 0;
};

}  // namespace

std::int32_t PackCodedStream(CompressorContext& context, ImageCodingRecord& record, const PackJob& job,
                             std::uint32_t levelBits[kStreamLevels]) {
  // levelBits are cleared first, so even a failing call leaves them zero or partial counts.
  for (std::uint32_t l = 0; l < kStreamLevels; ++l) levelBits[l] = 0;
  if (job.progressMode < 0 || job.progressMode > 2) return FXENC_BAD_PROGRESS_MODE;
  if (!job.schedule || !job.trees || !job.output || job.channelCount < 1 || job.channelCount > kMaxChannels)
    return FXENC_UNSUPPORTED_LAYOUT;
  const std::uint32_t period = context.progress.period;
  // The packer's period replaces the context's for this call and is put back after the loop
  // whatever the status; mode 2 checks every 256 positions.
  context.progress.period = job.progressMode == 2 ? 256 : kPackerPeriod;
  std::int32_t status = job.progressMode != 0 ? ReportProgress(context) : FXENC_OK;
  std::uint32_t countdown = context.progress.period;
  // A null counter makes Walk skip reporting altogether.
  std::uint32_t* counter = job.progressMode != 0 ? &countdown : nullptr;
  // Resetting the writer and setting the limit, which also clears the overflow flag, keeps a
  // previous region's pending bits or overflow out of this stream.
  ResetBitWriter(context.run.writer);
  SetOutputLimit(context.run.writer, job.limit);
  std::uint8_t* cursor = job.output;
  for (std::uint32_t c = 0; c < job.channelCount && status == FXENC_OK; ++c) {
    ChannelWriter writer(context, record, job, c, cursor, levelBits, counter);
    writer.SplitMaps();
    writer.BlockMeans();
    writer.Transforms(kAddresses);
    writer.Transforms(kIsometries);
    writer.Transforms(kContrastScales);
    status = writer.Status();
    // The record's address count is raised even for a channel that failed.
    if (writer.AddressCount() > record.addressCount) record.addressCount = writer.AddressCount();
  }
  // The flush stores the pending bits only on success, and its added bits count toward level 0.
  if (status == FXENC_OK) levelBits[0] += FlushBits(context.run.writer, cursor);
  // The searches' reports keep their own rhythm.
  context.progress.period = period;
  // Stores past the limit are only dropped, so the overflow flag is checked here; it becomes
  // FXENC_NO_MEMORY unless an earlier failure is already reported.
  if (status == FXENC_OK && context.run.writer.overflow) status = FXENC_NO_MEMORY;
  return status;
}

}  // namespace ov::fxenc
