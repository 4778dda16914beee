/*
 * Builds the one concrete step machine that each decode context uses.
 */
#include "codec/engine/DecodeSteps.h"

#include <new>

#include "codec/engine/decode/ImageDecodeSteps.h"

namespace ov {

DecodeSteps* CreateDecodeSteps() { return new (std::nothrow) ImageDecodeSteps(); }

}  // namespace ov
