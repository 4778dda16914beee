// The step machine of a decoder: the request turned into a configured decode view, the
// caller's buffers laid out as regions, the renderer stepped band by band into them, a
// computed palette written back, a partly present progressive file reduced to what its
// bytes can show (centred in the window), and the frames of sequence files composed.
//
// States: 0 next image of a sequence that shows in the window; 1 select it; 2 lay out the
// caller's buffers (in band mode once per band); 3 render; 4 copy the composed frame out;
// 5 the same, reduced to the reachable size.
#pragma once

#include <cstdint>

#include "codec/engine/DecodeSteps.h"
#include "codec/engine/FrameStore.h"
#include "codec/engine/decode/CallerRegions.h"
#include "codec/engine/decode/DecodeView.h"
#include "codec/engine/decode/SequenceMap.h"

namespace ov {

class ImageDecodeSteps final : public DecodeSteps {
 public:
  void AttachFile(VxlFileFacade* file) override;
  std::int32_t Prepare(DecodeContext& context) override;
  Rect FullRect() const override { return view.FullRect(); }
  std::int32_t Step(DecodeContext& context, VXLGDecodeStepParams& params) override;
  void EndImage(DecodeContext& context) override;
  void InputReplaced(DecodeContext& context) override;

  DecodeView view;
  SequenceMap sequence;
  FrameStore frame;
  CallerRegions caller;

 private:
  // What a composed frame was composed for; another request starts it afresh.
  struct Composition {
    Rect output, window;
    std::int32_t format = -1;
    std::uint16_t extraCount = 0;
    std::uint16_t extraList[kMaxChannels] = {};
    std::int32_t extraBits = 0;
  };

  std::int32_t ConfigureView(DecodeContext& context);
  std::int32_t ComputeReachableRect(DecodeContext& context, Rect* output, Rect* window);
  std::int32_t RunState(DecodeContext& context, const VXLGDecodeStepParams& params);
  std::int32_t LayOutCaller(DecodeContext& context, const VXLGDecodeStepParams& params);
  std::int32_t Render(DecodeContext& context);
  std::int32_t CopyFrame(DecodeContext& context, bool reduced);
  std::int32_t CallerExtraBits(const DecodeContext& context) const;
  Composition Describe(const DecodeContext& context) const;
  static bool Same(const Composition& a, const Composition& b);

  VxlFileFacade* file = nullptr;  // not owned
  bool reachable = false;         // reachable mode in force
  Rect reachableWindow;           // its size is what the centred regions show
  bool regionsFresh = false;      // caller regions laid out and not yet handed to a band
  bool bandPending = false;       // a band is being rendered into the caller's regions
  Rect currentBand;
  Rect contributionPart;          // the part of the window the current sequence image covers
  Rect delivered;                 // what the last state produced, for the step block
  Composition composed;
  std::int32_t composedFrom = 0;  // the first image this request composes
};

}  // namespace ov
