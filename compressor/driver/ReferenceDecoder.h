// The decoder of the closed loop: fxenc32 decodes each region's first-pass stream through
// fxdec32's ordinals 1 (create), 3 (decode a whole stream in memory), 35 (copy the decoded
// planes out) and 2 (destroy). Natively the library links fxdec32 statically; on Windows
// it loads fxdec32.dll by full path from its own folder, once, and binds those ordinals.
// Tests install a decoder of their own in its place.
#pragma once

#include <cstdint>

#include "compressor/Fxenc32.h"
#include "platform/fxdec32/Fxdec32.h"

namespace ov::fxenc {

struct ReferenceDecoder {
  FxdCreateFn create;
  FxdAttachFn decode;
  FxdGetPlanesFn getPlanes;
  FxdDestroyFn destroy;
};

// The installed decoder, else the library's own; null when fxdec32 cannot be loaded.
const ReferenceDecoder* CurrentReferenceDecoder();
// Installs a decoder in place of the library's own (null puts the library's own back).
// The decoder must stay valid while installed.
void InstallReferenceDecoder(const ReferenceDecoder* decoder);

// The library's own decoder (defined by the build: static natively, loaded on Windows).
const ReferenceDecoder* LibraryReferenceDecoder();

// A decoder's status as the run's: statuses are 16 bits, sign-extended, and any that is not
// a failure in the run's own terms (above 0) is taken as one: it must never pass for a byte
// count.
inline std::int32_t DecoderStatus(FxdStatus status) {
  const std::int32_t s = static_cast<std::int16_t>(status);
  return s > 0 ? FXENC_NO_MEMORY : s;
}

}  // namespace ov::fxenc
