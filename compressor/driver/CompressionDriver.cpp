#include "compressor/driver/CompressionDriver.h"

#include "compressor/interface/ProgressReporter.h"

namespace ov::fxenc {

// Only the start of a run exists so far: its progress begins and makes its first report,
// which may cancel it. Preparing, coding the regions and finishing are not built yet.
std::int32_t CompressImage(CompressorContext& context) {
  BeginRunProgress(context);
  const std::int32_t status = ReportProgress(context);
  if (status != FXENC_OK) return status;
  return kDriverNotBuilt;
}

std::int32_t PrepareCompression(CompressorContext&) { return kDriverNotBuilt; }

std::int32_t FinishCompression(CompressorContext&) { return kDriverNotBuilt; }

}  // namespace ov::fxenc
