// The 24 exported functions: each checks its arguments in a fixed order, returns the first
// failing check's status before changing anything, and otherwise keeps the settings or
// hands the run to the compression driver.
#include <cstring>

#include "compressor/Fxenc32.h"
#include "compressor/driver/CompressionDriver.h"
#include "compressor/driver/OutputBounds.h"
#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/ProgressReporter.h"
#include "compressor/interface/SizeFormulas.h"
#include "compressor/model/CodingSchedule.h"

using namespace ov::fxenc;

namespace {

// The version that GetCompVersion reports.
constexpr std::int32_t kMajorVersion = 6;
constexpr std::int32_t kMinorVersion = 1;
// The smallest side SetSearchBoxDimensions accepts; ComputePartition's layouts assume boxes of at
// least 64.
constexpr std::uint32_t kMinSearchBox = 64;

// Marks the handle's run as under way for the life of a driver call, and passes the run's
// last percentage on to the next run when the call ends.
class RunScope {
 public:
  // Only the run call itself is marked. While the mark is set, FindContext refuses changes and
  // settings made from the progress function, but queries still pass.
  explicit RunScope(CompressorContext& context) : context_(context) { context_.runActive = true; }
  ~RunScope() {
    context_.runActive = false;
    EndRunProgress(context_);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  CompressorContext& context_;
};

void ClearBuffer(CompressorContext& c) {
  c.imageBuffer = nullptr;
  c.stride = 0;
  c.bufferSet = 0;
}

// Width, height, output size, quality, passes and the colour table keep their values.
// resolutionSet is cleared, though, so every run is refused until SetImageResolution is called
// again.
void ResetSettings(CompressorContext& c) {
  // Blocks a run still holds (an incremental run never ended) are released, not forgotten.
  ReleaseRun(c);
  c.incremental = 0;
  c.regionCounter = 0;
  c.resolutionSet = 0;
  c.regionFetched = 0;
  ClearBuffer(c);
  c.progressFunction = nullptr;
  c.speed = 1;
  c.searchBoxWidth = 256;
  c.searchBoxHeight = 256;
  c.inputFormat = kInputNone;
  c.fifFormat = 0;
}

// Runs a driver step that writes the stream: its byte count goes to *size and the call
// answers 0; a failure (or cancel) releases the whole run and reports size 0.
std::int32_t RunToOutput(CompressorContext& c, std::int32_t (*step)(CompressorContext&), std::uint32_t* size) {
  std::int32_t result;
  {
    // The braces end the under-way mark and the progress hand-over before the result is examined
    // and a failed run is released.
    RunScope scope(c);
    result = step(c);
  }
  // A step that answers 0 is treated like a failure: the run is released, and the call answers 0
  // with size 0.
  if (result <= 0) {
    ReleaseRun(c);
    *size = 0;
    return result;
  }
  *size = static_cast<std::uint32_t>(result);
  return FXENC_OK;
}

// Null when no run is laid out or the counter has passed the last region; callers report this as
// no more regions.
const Region* RegionAtCounter(const CompressorContext& c) {
  const ImageCodingRecord& record = c.run.record;
  if (!record.regions || c.regionCounter >= record.regionCount) return nullptr;
  return record.regions[c.regionCounter];
}

// Quality and speed share the range 1..100.
bool QualityValid(std::int32_t q) { return q >= 1 && q <= 100; }
bool SpeedValid(std::int32_t s) { return s >= 1 && s <= 100; }

}  // namespace

extern "C" {

int32_t FXENC_CALL OpenCompressor(int32_t* handle, int32_t boardType, uint32_t, uint32_t*) {
  if (!handle) return FXENC_BAD_ARGUMENT;
  std::int32_t slot = 0;
  // The context is opened before the board type is checked, so a nonzero board type closes it
  // again and gives the slot back.
  const std::int32_t status = OpenContext(&slot);
  if (status != FXENC_OK) return status;
  if (boardType != 0) {
    CloseContext(slot);
    return FXENC_NO_BOARD;
  }
  CompressorContext* c = nullptr;
  // A context just opened has no run under way, so this lookup finds it. The reset then sets the
  // defaults every handle starts from.
  FindContext(slot, HandleUse::kChange, &c);
  ResetSettings(*c);
  *handle = slot;
  return FXENC_OK;
}

int32_t FXENC_CALL ResetCompressor(int32_t handle) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kChange, &c)) return status;
  ResetSettings(*c);
  return FXENC_OK;
}

int32_t FXENC_CALL CloseCompressor(int32_t handle) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kChange, &c)) return status;
  // CloseContext frees every block still tracked, including those of an unfinished incremental
  // run.
  CloseContext(handle);
  return FXENC_OK;
}

int32_t FXENC_CALL StartIncrementalCompression(int32_t handle, uint32_t* regionCount, uint32_t* maxRegionBytes) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kChange, &c)) return status;
  if (!regionCount || !maxRegionBytes) return FXENC_BAD_ARGUMENT;
  // Incremental mode needs the resolution before anything is laid out.
  if (!c->resolutionSet) return FXENC_BAD_IMAGE_SIZE;
  // Any earlier run's blocks are released first. The mode and region counter are set before
  // PrepareCompression runs.
  ReleaseRun(*c);
  c->incremental = 1;
  c->regionCounter = 0;
  std::int32_t status;
  {
    RunScope scope(*c);
    status = PrepareCompression(*c);
  }
  // On a failure in preparation or in the bound, the run is released, so none of its blocks stay
  // held.
  if (status != FXENC_OK) {
    ReleaseRun(*c);
    return status;
  }
  std::uint32_t bound = 0;
  if (const std::int32_t boundStatus = RegionOutputBound(*c, &bound)) {
    ReleaseRun(*c);
    return boundStatus;
  }
  *regionCount = c->run.record.regionCount;
  *maxRegionBytes = bound;
  return FXENC_OK;
}

int32_t FXENC_CALL GetNextImageRect(int32_t handle, uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kChange, &c)) return status;
  if (!x || !y || !width || !height) return FXENC_BAD_ARGUMENT;
  if (!c->incremental) return FXENC_NOT_INCREMENTAL;
  // Hands out the region at the counter; this call never moves the counter.
  const Region* region = RegionAtCounter(*c);
  if (!region) {
    *x = *y = *width = *height = 0;
    return FXENC_NO_MORE_REGIONS;
  }
  *x = region->x;
  *y = region->y;
  *width = region->width;
  *height = region->height;
  // Records that a rectangle was handed out, which SetImageBuffer requires in incremental mode
  // before it takes a buffer.
  c->regionFetched = 1;
  return FXENC_OK;
}

int32_t FXENC_CALL CompressToBuffer(int32_t handle, int32_t quality, uint8_t* output, uint32_t* size) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kChange, &c)) return status;
  if (!c->resolutionSet) return FXENC_BAD_IMAGE_SIZE;
  if (!c->bufferSet || !c->imageBuffer) return FXENC_NO_IMAGE;
  // A null output or size reports no image, not a bad argument.
  if (!output || !size) return FXENC_NO_IMAGE;
  if (!QualityValid(quality)) return FXENC_BAD_QUALITY;
  // Rows are read stride apart, three bytes per pixel: a shorter stride would read past
  // the caller's buffer. In incremental mode the buffer holds the current region alone.
  std::uint32_t rowPixels = c->width;
  if (c->incremental) {
    // Every region is coded, or the run was lost to a failure: start it again first.
    const Region* region = RegionAtCounter(*c);
    if (!region) return FXENC_NO_MORE_REGIONS;
    rowPixels = region->width;
  }
  // Example: a picture 1000 wide needs a stride of at least 3000. The product is taken in 64 bits,
  // so a huge width cannot wrap it below the stride.
  if (std::uint64_t{c->stride} < 3u * std::uint64_t{rowPixels}) return FXENC_BAD_IMAGE_SIZE;

  // Quality and output are kept in the context for the driver step.
  c->quality = quality;
  c->output = output;
  return RunToOutput(*c, CompressImage, size);
}

int32_t FXENC_CALL EndIncrementalCompression(int32_t handle, uint8_t* output, uint8_t** regionStreams,
                                             uint32_t* size) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kChange, &c)) return status;
  if (!output || !regionStreams || !size) return FXENC_NO_IMAGE;
  // Only a run whose every region is coded can be joined; the regions' codes must come from
  // the buffers they were written to (the run knows where, and how long each is).
  const ImageCodingRecord& record = c->run.record;
  *size = 0;
  // Size is already 0 for every refusal from here on. The counter must equal the region count,
  // which means every region was coded.
  if (!c->incremental || !record.regions || record.regionCount == 0 || c->regionCounter != record.regionCount)
    return FXENC_NOT_INCREMENTAL;
  // Each entry must be non-null and equal the buffer the region recorded as its output, so the
  // caller's array must hold at least regionCount entries.
  for (std::uint32_t i = 0; i < record.regionCount; ++i)
    if (!regionStreams[i] || regionStreams[i] != record.regions[i]->output) return FXENC_NO_IMAGE;
  c->output = output;
  c->regionStreams = regionStreams;
  return RunToOutput(*c, FinishCompression, size);
}

int32_t FXENC_CALL SetInputFormat(int32_t handle, int32_t a, int32_t b, int32_t cc, int32_t d, int32_t rowOrder) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kSetting, &c)) return status;
  // Row order 0 maps to the top-down code and 1 to the bottom-up code; any other value is refused
  // before the format changes.
  if (rowOrder != 0 && rowOrder != 1) return FXENC_BAD_INPUT_FORMAT;
  // Exactly two combinations are accepted: (3, 2, 1, 4) as the Bgr codes and (100, 4, 4, 4) as the
  // Gray codes. Any other is refused, and the kept format stays as it was.
  if (a == 3 && b == 2 && cc == 1 && d == 4) {
    c->inputFormat = rowOrder == 0 ? kInputBgrTopDown : kInputBgrBottomUp;
  } else if (a == 100 && b == 4 && cc == 4 && d == 4) {
    c->inputFormat = rowOrder == 0 ? kInputGrayTopDown : kInputGrayBottomUp;
  } else {
    return FXENC_BAD_INPUT_FORMAT;
  }
  return FXENC_OK;
}

int32_t FXENC_CALL GetInputFormat(int32_t handle, int32_t* a, int32_t* b, int32_t* cc, int32_t* d, int32_t* rowOrder) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kQuery, &c)) return status;
  if (!a || !b || !cc || !d || !rowOrder) return FXENC_BAD_ARGUMENT;
  // Returns the numbers SetInputFormat accepted for the kept code. kInputNone, before any format
  // is set, answers bad input format.
  switch (c->inputFormat) {
    case kInputBgrTopDown:
    case kInputBgrBottomUp:
      *a = 3, *b = 2, *cc = 1, *d = 4;
      *rowOrder = c->inputFormat == kInputBgrBottomUp ? 1 : 0;
      return FXENC_OK;
    case kInputGrayTopDown:
    case kInputGrayBottomUp:
      *a = 100, *b = 4, *cc = 4, *d = 4;
      *rowOrder = c->inputFormat == kInputGrayBottomUp ? 1 : 0;
      return FXENC_OK;
    default:
      return FXENC_BAD_INPUT_FORMAT;
  }
}

int32_t FXENC_CALL SetImageResolution(int32_t handle, uint32_t width, uint32_t height, uint32_t outX, uint32_t outY,
                                      uint32_t unit, int32_t exponent) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kSetting, &c)) return status;
  // Sides past 16 bits, or a bound past 32 bits, would be cut short in the stream.
  if (!PictureSizeSupported(width, height)) return FXENC_BAD_IMAGE_SIZE;
  c->width = width;
  c->height = height;
  // An output size with a zero side means none was given. The picture's own size is used instead,
  // unitless ('u'), with exponent 0.
  if (outX == 0 || outY == 0) {
    outX = width;
    outY = height;
    unit = kUnitless;
    exponent = 0;
  }
  if (!AspectMatches(width, height, outX, outY)) return FXENC_BAD_ASPECT;
  c->outputX = outX;
  c->outputY = outY;
  c->unit = unit;
  c->exponent = exponent;
  c->resolutionSet = 1;
  return FXENC_OK;
}

int32_t FXENC_CALL GetImageResolution(int32_t handle, uint32_t* width, uint32_t* height, uint32_t* outX,
                                      uint32_t* outY, uint32_t* unit, int32_t* exponent) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kQuery, &c)) return status;
  if (!width || !height || !outX || !outY || !unit || !exponent) return FXENC_BAD_ARGUMENT;
  *width = c->width;
  *height = c->height;
  *outX = c->outputX;
  *outY = c->outputY;
  *unit = c->unit;
  *exponent = c->exponent;
  // The values are written even when no resolution is set; in that case the call answers bad image
  // size.
  return c->resolutionSet ? FXENC_OK : FXENC_BAD_IMAGE_SIZE;
}

int32_t FXENC_CALL SetFIFFormat(int32_t handle, int32_t format) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kSetting, &c)) return status;
  // Any nonzero format selects the one-channel stream.
  c->fifFormat = format == 0 ? 0 : 1;
  return FXENC_OK;
}

int32_t FXENC_CALL GetFIFFormat(int32_t handle, int32_t* format) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kQuery, &c)) return status;
  if (!format) return FXENC_BAD_ARGUMENT;
  *format = static_cast<std::int32_t>(c->fifFormat);
  return FXENC_OK;
}

int32_t FXENC_CALL SetFIFColorTable(int32_t handle, uint32_t count, const uint8_t* rgb) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kSetting, &c)) return status;
  // More than 256 colours is refused before anything changes. A null table with a count records
  // the count, marks no table and leaves the copy zeroed.
  if (count > 256) return FXENC_COLOUR_TABLE_TOO_LONG;
  // Copied: the caller's table need not outlive this call.
  c->colourCount = count;
  c->hasColourTable = rgb ? 1 : 0;
  // The whole copy is cleared first, so entries past the count are 0 rather than left over from an
  // earlier table.
  std::memset(c->colourTable, 0, sizeof c->colourTable);
  if (rgb && count) std::memcpy(c->colourTable, rgb, std::size_t{count} * 3);
  return FXENC_OK;
}

int32_t FXENC_CALL GetMaxFIFSize(int32_t handle, uint32_t* bytes) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kQuery, &c)) return status;
  if (!bytes) return FXENC_BAD_ARGUMENT;
  // The bound is computed afresh from the current settings, and its status becomes the call's.
  if (!c->resolutionSet || !PictureSizeSupported(c->width, c->height)) return FXENC_BAD_IMAGE_SIZE;
  return CurrentOutputBound(*c, bytes);
}

int32_t FXENC_CALL SetCompressCallback(int32_t handle, CompressCallback callback) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kSetting, &c)) return status;
  c->progressFunction = callback;
  return FXENC_OK;
}

int32_t FXENC_CALL SetSearchBoxDimensions(int32_t handle, uint32_t width, uint32_t height) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kSetting, &c)) return status;
  // Both sides are checked before either is kept, so a refused pair leaves the old box in place.
  if (width < kMinSearchBox || height < kMinSearchBox || width > kMaxSide || height > kMaxSide)
    return FXENC_BAD_SEARCH_BOX;
  c->searchBoxWidth = width;
  c->searchBoxHeight = height;
  return FXENC_OK;
}

int32_t FXENC_CALL GetSearchBoxDimensions(int32_t handle, uint32_t* width, uint32_t* height) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kQuery, &c)) return status;
  if (!width || !height) return FXENC_BAD_ARGUMENT;
  *width = c->searchBoxWidth;
  *height = c->searchBoxHeight;
  return FXENC_OK;
}

int32_t FXENC_CALL SetCompressionSpeed(int32_t handle, int32_t speed) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kSetting, &c)) return status;
  if (!SpeedValid(speed)) return FXENC_BAD_SPEED;
  c->speed = speed;
  return FXENC_OK;
}

int32_t FXENC_CALL GetCompressionSpeed(int32_t handle, int32_t* speed) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kQuery, &c)) return status;
  if (!speed) return FXENC_BAD_ARGUMENT;
  *speed = c->speed;
  return FXENC_OK;
}

// Needs no handle, so it works before any compressor is opened.
int32_t FXENC_CALL GetCompVersion(int32_t* major, int32_t* minor) {
  if (!major || !minor) return FXENC_BAD_ARGUMENT;
  *major = kMajorVersion;
  *minor = kMinorVersion;
  return FXENC_OK;
}

int32_t FXENC_CALL ClearImageBuffer(int32_t handle) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kChange, &c)) return status;
  // Counts as a change, so it is refused while the handle's run is under way.
  ClearBuffer(*c);
  return FXENC_OK;
}

int32_t FXENC_CALL SetImageBuffer(int32_t handle, const uint8_t* pixels, uint32_t stride) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kChange, &c)) return status;
  if (!c->resolutionSet) return FXENC_BAD_IMAGE_SIZE;
  // In incremental mode the buffer holds one region, so a region must have been fetched first.
  // Only the pointer is kept, so the pixels must stay valid until the run reads them.
  if (c->incremental && !c->regionFetched) return FXENC_NO_REGION_FETCHED;
  c->imageBuffer = pixels;
  c->stride = stride;
  c->bufferSet = 1;
  return FXENC_OK;
}

int32_t FXENC_CALL GetFIFSizeEstimate(int32_t handle, int32_t quality, int32_t speed, uint32_t* bytes) {
  CompressorContext* c = nullptr;
  if (const std::int32_t status = FindContext(handle, HandleUse::kQuery, &c)) return status;
  if (!bytes) return FXENC_BAD_ARGUMENT;
  if (!c->resolutionSet) return FXENC_BAD_IMAGE_SIZE;
  if (!QualityValid(quality)) return FXENC_BAD_QUALITY;
  if (!SpeedValid(speed)) return FXENC_BAD_SPEED;
  *bytes = EstimateStreamBytes(quality, c->width, c->height);
  return FXENC_OK;
}

}  // extern "C"
