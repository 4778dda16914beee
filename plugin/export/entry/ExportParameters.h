// The block the export module keeps between the host's calls, in a handle whose address the
// host holds in the module's data word, and the codes of its scripting terms.
#pragma once

#include <cstdint>

#include "platform/hostapi/HostApi.h"

namespace ov::fractal {

// Graphics modes and the scripting keys that record an export.
constexpr HostFourCC kModePro = HostCode("ovPp");
constexpr HostFourCC kModeWeb = HostCode("ovPw");
constexpr HostFourCC kModeEnumeration = HostCode("ovPe");
constexpr HostFourCC kKeyFolder = HostCode("ovPS");
constexpr HostFourCC kKeyGraphicsMode = HostCode("ovPE");
constexpr HostFourCC kKeyWebScale = HostCode("ovPA");

constexpr int kFolderCapacity = 256;  // at most 255 characters and the NUL

struct ExportParameters {
  std::int16_t result;         // of the current call, copied to the host's result word
  void* record;                // the host's record of the current call
  std::int32_t scriptingLevel; // 4 with the host's descriptor procedures, else 3
  char folder[kFolderCapacity];  // of the last output file
  std::uint32_t graphicsMode;  // kModePro or kModeWeb; 0 until first set
  std::int16_t spare;
  std::int32_t webScale;       // 100 minus the quality in web mode, 1 in pro mode
  std::int32_t quality;        // 1 to 100
  std::uint8_t showDialog;     // 1: Start runs the save dialog
  std::uint8_t firstRun;       // 1 until the first-run defaults are applied
  std::int32_t spareWords[4];
};

// A new block: both flags set, everything else zero.
inline ExportParameters FreshParameters() {
  ExportParameters block{};
  block.showDialog = 1;
  block.firstRun = 1;
  return block;
}

}  // namespace ov::fractal
