// One open handle's state: the caller's settings, the state of the current run and the
// run's block table. Contexts live in a process-wide table indexed by handle (1..255).
#pragma once

#include <cstdint>

#include "compressor/Fxenc32.h"
#include "compressor/driver/ImageCodingRecord.h"
#include "compressor/interface/AllocationTracker.h"
#include "compressor/stream/BitWriter.h"

namespace ov::fxenc {

struct CodingSchedule;
class BitSectionIndex;

// Input layout codes kept by SetInputFormat.
enum InputFormatCode : std::int32_t {
  kInputNone = 0,
  kInputBgrTopDown = 10,
  kInputBgrBottomUp = 11,
  kInputGrayTopDown = 20,
  kInputGrayBottomUp = 21,
};

inline constexpr std::uint32_t kUnitless = 117;  // the unit letter 'u'

struct ProgressState {
  bool started = false;  // the run's progress has begun; its percentage goes to the next run
  bool enabled = false;
  std::uint32_t period = 16;  // calls between two reports of a counted-down loop
  float percent = 0.0f;
};

// The hand-over record to the stream header writer.
struct HeaderDescriptor {
  std::uint8_t* buffer = nullptr;  // in the tracker from the header's writing to its copy
  std::uint32_t headerLength = 0;
  std::uint32_t dataLength = 0;  // bytes of code after the header
  const ImageCodingRecord* record = nullptr;
  const CodingSchedule* schedule = nullptr;
  std::int32_t progressFlag = 0;  // 0 no reports, 1 every 4096 steps, 2 every 256
  // The size the information segment states when not 0, else the picture's.
  std::uint32_t statedWidth = 0, statedHeight = 0;
};

// What one run builds and keeps until it ends; every block it points to is in the
// tracker, so releasing the tracker releases the run.
struct RunState {
  ImageCodingRecord record;
  CodingSchedule* schedule = nullptr;
  HeaderDescriptor header;
  // Values -511..511 clamped to 0..255, addressed through the middle.
  std::uint8_t* clampTable = nullptr;
  BitSectionIndex* pictureIndex = nullptr;  // sections of the whole picture's final code
  std::uint32_t levelTotals[kStreamLevels] = {};  // bytes of each level's shared group
  std::uint32_t currentRegion = 0;
  std::uint32_t codeCapacity = 0;  // bytes from the output's start that a region's code may fill
  float progressStep = 0.0f;
  BitWriter writer;
};

struct CompressorContext {
  std::int32_t handle = 0;
  AllocationTracker tracker;

  // Settings.
  std::int32_t quality = 0;  // of the last CompressToBuffer
  std::uint8_t* output = nullptr;
  std::uint8_t** regionStreams = nullptr;
  const std::uint8_t* imageBuffer = nullptr;
  std::uint32_t stride = 0;
  std::uint32_t bufferSet = 0;
  std::int32_t inputFormat = kInputNone;
  std::uint32_t width = 0, height = 0;
  std::uint32_t outputX = 0, outputY = 0, unit = 0;
  std::int32_t exponent = 0;
  std::uint32_t resolutionSet = 0;
  std::uint32_t fifFormat = 0;  // 0 colour stream, 1 one-channel stream
  // A copy of the caller's colour table, written into the stream header.
  std::uint32_t colourCount = 0;
  std::uint32_t hasColourTable = 0;
  std::uint8_t colourTable[256 * 3] = {};
  std::uint32_t searchBoxWidth = 256, searchBoxHeight = 256;
  std::int32_t speed = 1;
  std::int32_t passes = 2;
  std::int32_t currentPass = 0;
  CompressCallback progressFunction = nullptr;
  std::uint32_t incremental = 0;
  std::uint32_t regionCounter = 0;
  std::uint32_t regionFetched = 0;

  // Run.
  bool runActive = false;  // a run call is under way on this handle
  ProgressState progress;
  RunState run;
};

inline constexpr std::int32_t kHandleSlots = 256;  // slot 0 is never used

// Opens a context in the first empty slot from 1 upwards: 0, -100 or -20.
std::int32_t OpenContext(std::int32_t* handle);
// Releases the context and empties its slot.
void CloseContext(std::int32_t handle);
void CloseAllContexts();

// What a call is about to do with a handle: a query may run while the handle's run is
// under way (from its progress function); a change may not; a setting may not either, nor
// while an incremental run is open (its regions were laid out from the settings it began
// with, and the stream joined at its end must say what they hold).
enum class HandleUse { kQuery, kChange, kSetting };

// Finds the context of a handle: 0, -40 (handle 0), -102 (outside 1..255), -101 (not
// open) or -153: a change during the handle's own run, or a setting during it or while an
// incremental run is open.
std::int32_t FindContext(std::int32_t handle, HandleUse use, CompressorContext** context);

// An incremental run started and neither ended, lost to a failure nor reset.
bool IncrementalRunOpen(const CompressorContext& context);

// Releases every block of the run and forgets the run's records.
void ReleaseRun(CompressorContext& context);

}  // namespace ov::fxenc
