// The resumable work of a decoder behind VXLGStartDecode and VXLGDecodeStep: turning the
// request that the context parsed into a prepared image (or a sequence composition), and
// stepping it band by band into the caller's buffers. The context validates, parses and
// keeps the request; this object holds what rendering needs besides (the decode view with
// its renderer, the sequence map and frame store, the caller stores and regions, the alpha
// scratch plane) and reads and writes the context's decode fields.
#pragma once

#include <cstdint>

#include "codec/engine/ParameterBlocks.h"
#include "pixels/Allocator.h"
#include "pixels/Rect.h"

namespace ov {

class DecodeContext;
class VxlFileFacade;

class DecodeSteps : public LibraryAllocated {
 public:
  DecodeSteps() = default;
  virtual ~DecodeSteps() = default;
  DecodeSteps(const DecodeSteps&) = delete;
  DecodeSteps& operator=(const DecodeSteps&) = delete;

  // The context's file, given once, when the decoder receives its first input.
  virtual void AttachFile(VxlFileFacade* file) = 0;
  // After the request is parsed: prepares the sequence composition or selects the single
  // image, setting the context's current image, request copies, centring offsets, decode
  // state and first band rect. 0 or an interface code.
  virtual std::int32_t Prepare(DecodeContext& context) = 0;
  // The largest band of the prepared image (every band buffer must hold it).
  virtual Rect FullRect() const = 0;
  // One VXLGDecodeStep of a started, unfinished decode whose block and arrays are checked:
  // runs state steps and fills the block's out fields. 0 or an interface code; a failure
  // leaves the state where it was.
  virtual std::int32_t Step(DecodeContext& context, VXLGDecodeStepParams& params) = 0;
  // Ends the current image: its renderer, its palette copy and the alpha scratch plane.
  virtual void EndImage(DecodeContext& context) = 0;
  // The input bytes were replaced: a sequence composition starts afresh.
  virtual void InputReplaced(DecodeContext& context) = 0;
};

// The step machine of a new decode context; null when memory runs out.
DecodeSteps* CreateDecodeSteps();

}  // namespace ov
