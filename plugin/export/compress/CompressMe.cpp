/*
 * Compresses a three-byte-a-pixel image with the compressor library and writes the result to a
 * file. CompressMe loads the library and checks that its major version is at least 6. It then
 * opens a handle, sets it up, sizes and locks an output block, compresses into it and writes the
 * bytes out. Run collects the outcome: the first non-zero status, and whether the user was already
 * shown a message. Every exit after the handle opens passes through the shared cleanup at the end.
 */
#include "plugin/export/compress/CompressMe.h"

#include <windows.h>

#include "plugin/export/compress/ErrorReport.h"
#include "plugin/export/compress/Fxenc32Library.h"
#include "plugin/export/output/FifFileWriter.h"
#include "plugin/export/progress/AbortDialog.h"

namespace ov::fractal {

namespace {

// Input layout: three bytes a pixel, blue, green, red, the first buffer row at the top.
constexpr std::int32_t kInputFormat[4] = {3, 2, 1, 4};
constexpr std::int32_t kTopRowFirst = 0;
constexpr std::uint32_t kUnitCode = 117;  // 'u'

// Fail keeps only the first non-zero status, so a later failure never hides the cause. With a null
// message it records the status but shows nothing, and reported stays false.
class Run {
 public:
  explicit Run(ExportUi& ui) : ui_(ui) {}

  // Keeps the first status that is not 0; shows message with it when there is one.
  bool Fail(std::int32_t status, const char* message) {
    if (outcome.status == 0) outcome.status = status;
    if (message != nullptr) {
      ReportError(ui_, status, message, kCompressFunction);
      outcome.reported = true;
    }
    return false;
  }
  // A step's status: true when it is 0, else reported and false.
  bool Step(std::int32_t status, const char* message) { return status == 0 || Fail(status, message); }

  CompressOutcome outcome;

 private:
  ExportUi& ui_;
};

}  // namespace

CompressOutcome CompressMe(const char* outputPath, std::int32_t speed, std::int32_t quality, const std::uint8_t* image,
                           std::int32_t width, std::int32_t height, ExportUi& ui) {
  Run run(ui);
  const CompressorApi* fx = LoadCompressor();
  std::int32_t major = 0, minor = 0;
  // A library that did not load counts as kCompressorMissing under the same message, so fx is used
  // only after this step passes.
  if (!run.Step(fx != nullptr ? fx->getCompVersion(&major, &minor) : kCompressorMissing,
                "Could not determine product version."))
    return run.outcome;
  // A major version below 6 fails with status 1. No handle is open yet, so it returns without
  // closing one.
  if (major < 6) {
    char message[kReportTextCapacity];
    VersionMessage(major, minor, message);
    run.Fail(1, message);
    return run.outcome;
  }
  std::int32_t handle = 0;
  if (!run.Step(fx->openCompressor(&handle, 0, 0, nullptr), "Could not open compressor.")) return run.outcome;

  HWND progress = CreateAbortDialog(nullptr);
  ShowAbortDialog(progress);
  HGLOBAL block = nullptr;
  std::uint8_t* output = nullptr;
  std::uint32_t bound = 0, length = 0;
  const auto w = std::uint32_t(width), h = std::uint32_t(height);
  // Each return from this lambda lands at the cleanup below, so the handle, the dialog and the
  // block are released whichever step failed.
  [&] {
    if (!run.Step(fx->setCompressCallback(handle, CompressProgressCallback), "Could not set compression callback.") ||
        !run.Step(fx->setCompressionSpeed(handle, speed), "Could not set compression speed.") ||
        !run.Step(fx->setInputFormat(handle, kInputFormat[0], kInputFormat[1], kInputFormat[2], kInputFormat[3],
                                     kTopRowFirst),
                  "Could not set input format.") ||
        !run.Step(fx->setImageResolution(handle, w, h, 0, 0, kUnitCode, 0), "Could not set image resolution.") ||
        !run.Step(fx->getMaxFIFSize(handle, &bound), "Could not set maximum .FIF size."))
      return;
    // bound comes from getMaxFIFSize. If the allocation fails, or the lock returns null, the
    // result is kOutputBufferStatus.
    block = GlobalAlloc(GMEM_MOVEABLE, bound);
    output = block != nullptr ? static_cast<std::uint8_t*>(GlobalLock(block)) : nullptr;
    if (output == nullptr) {
      run.Fail(kOutputBufferStatus, "Could not allocate memory for FIF.");
      return;
    }
    // The row stride is three bytes a pixel with no padding: a width of 100 gives 300 bytes a row.
    if (!run.Step(fx->setImageBuffer(handle, image, w * 3), "Could not set image buffer.")) return;
    const std::int32_t compressed = fx->compressToBuffer(handle, quality, output, &length);
    if (compressed == FXENC_CANCELLED) {
      run.outcome.cancelled = true;
      run.Fail(compressed, nullptr);  // the user knows
      return;
    }
    // A length past the buffer would write bytes the compressor never gave.
    if (!run.Step(compressed != 0 ? compressed : length > bound ? FXENC_NO_MEMORY : 0, "Could not compress image."))
      return;
    switch (WriteFileInPlace(outputPath, output, length)) {
      case FileWrite::kInPlace:
        run.outcome.fileInPlace = true;
        break;
      case FileWrite::kCreateFailed:
      case FileWrite::kReplaceFailed:
        run.Fail(1, "Could not create file.");
        return;
      case FileWrite::kWriteFailed:
        run.Fail(1, "Could not write to file.");
        return;
    }
    run.Step(fx->clearImageBuffer(handle), "Could not clear image buffer.");
  }();

  const std::int32_t closed = fx->closeCompressor(handle);
  // The close status counts only when every earlier step succeeded, and it is then recorded
  // without a message.
  if (run.outcome.status == 0) run.outcome.status = closed;
  CloseAbortDialog(progress);
  // The block is unlocked only if locking gave a pointer, but it is freed either way.
  if (block != nullptr) {
    if (output != nullptr) GlobalUnlock(block);
    GlobalFree(block);
  }
  return run.outcome;
}

}  // namespace ov::fractal
