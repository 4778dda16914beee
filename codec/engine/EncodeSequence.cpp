/*
 * Sequence images are coded whole: the changed rectangle is the frame, and nothing is kept.
 */
#include "codec/engine/EncodeSteps.h"

namespace ov {

int FindChangedRect(EncodeContext& context) {
  context.changed = context.frame;
  return 0;
}

int KeepFrame(EncodeContext&) { return 0; }

}  // namespace ov
