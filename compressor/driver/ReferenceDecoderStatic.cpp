// The library's own decoder where fxdec32 is linked in: every build but Windows.
#include "compressor/driver/ReferenceDecoder.h"

namespace ov::fxenc {

const ReferenceDecoder* LibraryReferenceDecoder() {
  static const ReferenceDecoder decoder{FxdCreate, FxdAttach, FxdGetPlanes, FxdDestroy};
  return &decoder;
}

}  // namespace ov::fxenc
