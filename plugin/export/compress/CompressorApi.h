// The compressor as the export module calls it: the eleven functions of fxenc32 it uses, each
// bound by its ordinal.
#pragma once

#include <cstddef>

#include "compressor/Fxenc32.h"

namespace ov::fractal {

struct CompressorApi {
  decltype(&OpenCompressor) openCompressor = nullptr;
  decltype(&CloseCompressor) closeCompressor = nullptr;
  decltype(&CompressToBuffer) compressToBuffer = nullptr;
  decltype(&SetInputFormat) setInputFormat = nullptr;
  decltype(&SetImageResolution) setImageResolution = nullptr;
  decltype(&GetMaxFIFSize) getMaxFIFSize = nullptr;
  decltype(&SetCompressCallback) setCompressCallback = nullptr;
  decltype(&SetCompressionSpeed) setCompressionSpeed = nullptr;
  decltype(&GetCompVersion) getCompVersion = nullptr;
  decltype(&ClearImageBuffer) clearImageBuffer = nullptr;
  decltype(&SetImageBuffer) setImageBuffer = nullptr;
};

// The ordinals the module imports, in the table's order.
constexpr std::size_t kCompressorImportCount = 11;
constexpr int kCompressorOrdinals[kCompressorImportCount] = {1, 3, 6, 8, 10, 15, 16, 19, 21, 22, 23};

// Puts the function found at ordinal into its slot; false for an ordinal the module does not
// import.
bool BindCompressorImport(CompressorApi& api, int ordinal, void* function);
// True when every slot is bound.
bool CompressorApiComplete(const CompressorApi& api);

}  // namespace ov::fractal
