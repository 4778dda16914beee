#include "plugin/format/entry/OVFormat.h"

#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/host/PIUtil.h"

namespace ov::format {

void OVFormat::DoAbout() {
  // The About box is drawn from ov2lib1's pictures, which this library does not hold yet.
}

// The host's filter request always succeeds: the plug-in takes every file of its type.
void OVFormat::DoFilterFile() {}

void OVFormat::FreeReadBuffers() {
  FreeMemoryBlock(state_.fileBlock);
  FreeMemoryBlock(state_.imageBlock);
  FreeMemoryBlock(state_.paletteBlock);
  state_.fileBlock = state_.imageBlock = state_.paletteBlock = nullptr;
  state_.fileData = state_.imageData = state_.paletteData = nullptr;
  state_.fileLength = 0;
  DisposeHostHandle(state_.imageResources);
  DisposeHostHandle(state_.iccProfile);
  state_.imageResources = state_.iccProfile = nullptr;
  state_.imageResourcesSize = state_.iccProfileSize = 0;
}

}  // namespace ov::format
