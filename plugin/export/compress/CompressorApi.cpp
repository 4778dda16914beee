/*
 * Fills a CompressorApi table one function at a time from resolved ordinals, and checks whether
 * the table is full. A loader resolves each ordinal, hands the address to BindCompressorImport,
 * and can then test every slot with CompressorApiComplete.
 */
#include "plugin/export/compress/CompressorApi.h"

namespace ov::fractal {

namespace {

// Casts the untyped address to the slot's own function pointer type, deduced from the slot, so no
// case spells out a signature.
template <typename Fn>
void Set(Fn& slot, void* function) {
  slot = reinterpret_cast<Fn>(function);
}

}  // namespace

bool BindCompressorImport(CompressorApi& api, int ordinal, void* function) {
  // An unlisted ordinal leaves the table untouched and answers false; binding an ordinal again
  // overwrites its slot.
  switch (ordinal) {
    case 1: Set(api.openCompressor, function); return true;
    case 3: Set(api.closeCompressor, function); return true;
    case 6: Set(api.compressToBuffer, function); return true;
    case 8: Set(api.setInputFormat, function); return true;
    case 10: Set(api.setImageResolution, function); return true;
    case 15: Set(api.getMaxFIFSize, function); return true;
    case 16: Set(api.setCompressCallback, function); return true;
    case 19: Set(api.setCompressionSpeed, function); return true;
    case 21: Set(api.getCompVersion, function); return true;
    case 22: Set(api.clearImageBuffer, function); return true;
    case 23: Set(api.setImageBuffer, function); return true;
    default: return false;
  }
}

// One null slot makes the whole table incomplete.
bool CompressorApiComplete(const CompressorApi& a) {
  return a.openCompressor && a.closeCompressor && a.compressToBuffer && a.setInputFormat && a.setImageResolution &&
         a.getMaxFIFSize && a.setCompressCallback && a.setCompressionSpeed && a.getCompVersion &&
         a.clearImageBuffer && a.setImageBuffer;
}

}  // namespace ov::fractal
