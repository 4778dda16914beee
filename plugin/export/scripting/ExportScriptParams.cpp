/*
 * Reads and writes the export's recorded scripting values through the host's descriptor
 * procedures. ReadParams walks every key of the play descriptor into a copy of the block, shows a
 * box for each refused value or foreign key, and copies folder, mode and scale back only when
 * nothing was refused. WriteParams stores the folder as a length-prefixed string, the mode as an
 * enumeration and the scale only in web mode.
 */
#include "plugin/export/scripting/ExportScriptParams.h"

#include <cstring>

#include "platform/hostapi/HostKit.h"
#include "plugin/export/entry/ExportQuality.h"

namespace ov::fractal {

std::int16_t ReadParams(ExportParameters& block, HostDescriptorParameters* params, const HostHandleProcs* handles,
                        ExportUi& ui) {
  // Set before any early return, so it holds even when there is nothing to read.
  block.showDialog = KitShouldShowDialog(params) ? 1 : 0;
  if (!KitDescriptorParamsAvailable(params)) return 0;
  HostReadToken token = KitOpenReadDescriptor(params, nullptr);
  if (token == nullptr) return 0;

  // Read into a copy: a refused replay changes nothing.
  ExportParameters read = block;
  bool refused = false;
  const auto refuse = [&] {
    refused = true;
    ui.ShowBox(0, kInvalidValueText, kScriptCaption, BoxKind::kOk);
  };
  const HostReadDescriptorProcs& r = *params->readProcs;
  HostFourCC key = 0, type = 0;
  std::int32_t flags = 0;
  // The loop ends when getKey answers 0.
  while (r.getKey(token, &key, &type, &flags) != 0) {
    if (key == kKeyWebScale) {
      std::int32_t scale = 0;
      if (r.getInteger(token, &scale) != kHostNoError || !WebScaleAccepted(scale)) {
        refuse();
      } else {
        read.webScale = scale;
      }
    } else if (key == kKeyGraphicsMode) {
      HostFourCC mode = 0;
      if (r.getEnumerated(token, &mode) != kHostNoError || !GraphicsModeAccepted(mode)) {
        refuse();
      } else {
        read.graphicsMode = mode;
      }
    } else if (key == kKeyFolder) {
      std::uint8_t text[256] = {};
      if (r.getString(token, text) != kHostNoError) {
        refuse();
      } else {
        std::memset(read.folder, 0, sizeof read.folder);
        // The first byte is the length; clearing the folder first leaves no old bytes after a
        // shorter name.
        std::memcpy(read.folder, text + 1, text[0]);
      }
    } else {
      // A foreign key does not set refused, so the known values are still taken.
      ui.ShowBox(0, kUnexpectedKeyText, kScriptCaption, BoxKind::kOk);
    }
  }
  // Closed on both outcomes before the result is decided.
  KitCloseReadDescriptor(params, handles, &token);
  // A refusal leaves the block exactly as it came in.
  if (refused) return 1;
  std::memcpy(block.folder, read.folder, sizeof block.folder);
  block.graphicsMode = read.graphicsMode;
  block.webScale = read.webScale;
  return 0;
}

void WriteParams(ExportParameters& block, HostDescriptorParameters* params, const HostHandleProcs* handles) {
  HostWriteToken token = KitOpenWriteDescriptor(params);
  if (token == nullptr) return;
  const HostWriteDescriptorProcs& w = *params->writeProcs;
  std::uint8_t folder[256] = {};
  // Capped so a folder with no NUL still gives a bounded length.
  const std::size_t length = strnlen(block.folder, sizeof block.folder - 1);
  folder[0] = std::uint8_t(length);
  std::memcpy(folder + 1, block.folder, length);
  w.putString(token, kKeyFolder, folder);
  w.putEnumerated(token, kKeyGraphicsMode, kModeEnumeration, block.graphicsMode);
  // Without a recorded scale, a replay keeps the block's current scale.
  if (block.graphicsMode == kModeWeb) w.putInteger(token, kKeyWebScale, block.webScale);
  block.spare = 0;
  KitCloseWriteDescriptor(params, handles, &token);
}

}  // namespace ov::fractal
