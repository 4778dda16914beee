// The compression sequence of an export: the fixed order of fxenc32 calls that compresses
// the whole image into one FIF stream and writes it as the output file, with the progress
// window shown while the compressor runs. Every failing step is reported once, with its own
// message, and ends the run; the cleanup always closes the compressor, the window and the
// output buffer. Windows only.
#pragma once

#include <cstdint>

#include "plugin/export/ui/ExportUi.h"

namespace ov::fractal {

constexpr const char* kCompressFunction = "CompressMe";
constexpr std::int32_t kCompressorMissing = -1;  // fxenc32 or one of its ordinals is missing
constexpr std::int32_t kOutputBufferStatus = -22;

struct CompressOutcome {
  std::int32_t status = 0;   // the first step's status that was not 0
  bool reported = false;     // the user has been shown the failure
  bool cancelled = false;    // the user pressed Cancel during the run
  bool fileInPlace = false;  // the output file holds the whole stream
};

// image: height rows of width x 3 bytes, blue, green, red, top row first.
CompressOutcome CompressMe(const char* outputPath, std::int32_t speed, std::int32_t quality, const std::uint8_t* image,
                           std::int32_t width, std::int32_t height, ExportUi& ui);

}  // namespace ov::fractal
