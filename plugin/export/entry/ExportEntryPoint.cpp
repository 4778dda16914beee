// The export module's entry point: keeps the parameter block in a handle that the host's
// data word holds between calls, and dispatches the five selectors.
#include <cstring>

#include "platform/hostapi/HandleEmulation.h"
#include "platform/hostapi/HostApi.h"
#include "plugin/export/entry/ExportModule.h"

using namespace ov::fractal;

extern "C" void OV_CDECL ENTRYPOINT(std::int16_t selector, void* record, HostDataWord* data, std::int16_t* result) {
  if (data == nullptr || result == nullptr) return;
  if (*data == 0) {
    // The block lives as long as the host keeps the data word.
    HostHandle handle = KitNewHandle(std::int32_t(sizeof(ExportParameters)));
    if (handle == nullptr) {
      *result = kHostOutOfMemory;
      return;
    }
    const ExportParameters fresh = FreshParameters();
    std::memcpy(KitLockHandle(handle, 0), &fresh, sizeof fresh);
    *data = reinterpret_cast<HostDataWord>(handle);
  }
  auto* stored = static_cast<ExportParameters*>(KitLockHandle(reinterpret_cast<HostHandle>(*data), 0));
  ExportParameters block;
  std::memcpy(&block, stored, sizeof block);
  block.record = record;
  block.result = 0;
  switch (selector) {
    case kExportAbout: DoAbout(block); break;
    case kExportStart: DoStart(block); break;
    case kExportContinue: DoContinue(block); break;
    case kExportFinish: DoFinish(block); break;
    case kExportPrepare: DoPrepare(block); break;
    default: block.result = kResultBadSelector; break;
  }
  *result = block.result;
  std::memcpy(stored, &block, sizeof block);
}
