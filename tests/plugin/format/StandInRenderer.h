// Test fixture: a step machine that stands in for the codec's renderer in every decoder the
// glue's holders open while it is installed. The codec itself still checks and parses each
// request; the stand-in records what it was asked, renders a known pattern into the caller's
// buffer (byte x of row y: PatternByte(x, y)) and finishes after a set number of steps.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/DecodeContext.h"
#include "plugin/format/codec/VXLGGlue.h"

namespace ov::format {

inline std::uint8_t PatternByte(std::int64_t x, std::int64_t y) { return std::uint8_t(x * 7 + y * 13 + 1); }

struct StandInPlan {
  int steps = 3;                 // calls until the image is finished
  int failAtStep = 0;            // 1-based; 0: none
  std::int32_t failure = kCodecCorrupt;
  bool deliverAtEnd = true;      // false: finishes without reporting the delivered rectangle
};

// What the decoders asked of the stand-in, over all of them.
struct StandInLog {
  int prepares = 0;
  Rect output, window;
  std::int32_t format = -1;
  std::int32_t scaleEnlarge = -1;
  std::vector<std::uint16_t> extras;
  std::vector<std::uint32_t> palette;  // the entries the decoder took from the caller
  std::vector<std::int32_t> stepModes;
  std::vector<std::int32_t> strides;
  std::vector<void*> planes;
  int ends = 0;
  int openDecoders = 0;
  int inputs = 0;  // bytes handed to a decoder, first or again
};

class StandInRenderer final : public DecodeSteps {
 public:
  // Installs the stand-in in every decoder a holder opens until Remove.
  static void Install(const StandInPlan& plan) {
    Plan() = plan;
    Log() = StandInLog{};
    SetDecoderOpenedHook(&Opened);
  }
  static void Remove() { SetDecoderOpenedHook(nullptr); }
  static StandInLog& Log() {
    static StandInLog log;
    return log;
  }

  void AttachFile(VxlFileFacade*) override {}
  std::int32_t Prepare(DecodeContext& context) override {
    StandInLog& log = Log();
    ++log.prepares;
    const DecodeRequest& r = context.request;
    log.output = r.output;
    log.window = r.window;
    log.format = r.layout.format;
    log.scaleEnlarge = r.enlarge;
    log.extras.assign(r.extraList, r.extraList + r.extraCount);
    log.palette.assign(context.palette.entries, context.palette.entries + context.palette.count);
    rowBytes_ = std::int64_t{r.window.Width()} * (r.layout.samplesPerPixel + r.extraCount);
    rows_ = r.window.Height();
    calls_ = 0;
    return kCodecOk;
  }
  Rect FullRect() const override { return Rect(); }
  std::int32_t Step(DecodeContext& context, VXLGDecodeStepParams& params) override {
    StandInLog& log = Log();
    const StandInPlan& plan = Plan();
    ++calls_;
    log.stepModes.push_back(params.stepMode);
    log.strides.push_back(params.strides[0]);
    log.planes.push_back(params.planes[0]);
    if (calls_ == plan.failAtStep) return plan.failure;
    params.percent = calls_ * 100 / plan.steps;
    if (calls_ < plan.steps) return kCodecOk;
    auto* out = static_cast<std::uint8_t*>(params.planes[0]);
    for (std::int64_t y = 0; y < rows_; ++y)
      for (std::int64_t x = 0; x < rowBytes_; ++x) out[y * params.strides[0] + x] = PatternByte(x, y);
    context.finished = 1;
    params.percent = 100;
    if (plan.deliverAtEnd) {
      params.deliveredWidth = context.request.window.Width();
      params.deliveredHeight = context.request.window.Height();
    }
    return kCodecOk;
  }
  void EndImage(DecodeContext&) override { ++Log().ends; }
  void InputReplaced(DecodeContext&) override { ++Log().inputs; }

 private:
  static StandInPlan& Plan() {
    static StandInPlan plan;
    return plan;
  }
  static void Opened(std::int32_t handle) {
    ++Log().openDecoders;
    DecodeContext* context = ResolveContext<DecodeContext>(handle);
    auto* steps = new (std::nothrow) StandInRenderer();
    delete context->steps;
    context->steps = steps;
  }

  std::int64_t rowBytes_ = 0;
  std::int64_t rows_ = 0;
  int calls_ = 0;
};

}  // namespace ov::format
