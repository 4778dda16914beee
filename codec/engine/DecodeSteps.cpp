#include "codec/engine/DecodeSteps.h"

#include <new>

#include "codec/engine/CodecErrors.h"

namespace ov {
namespace {

// A decoder without a renderer: every request is validated and parsed by the context,
// and then refused as not ready.
class RendererlessSteps final : public DecodeSteps {
 public:
  void AttachFile(VxlFileFacade*) override {}
  std::int32_t Prepare(DecodeContext&) override { return kCodecRendererNotReady; }
  Rect FullRect() const override { return Rect(); }
  std::int32_t Step(DecodeContext&, VXLGDecodeStepParams&) override { return kCodecRendererNotReady; }
  void EndImage(DecodeContext&) override {}
  void InputReplaced(DecodeContext&) override {}
};

}  // namespace

DecodeSteps* CreateDecodeSteps() { return new (std::nothrow) RendererlessSteps(); }

}  // namespace ov
