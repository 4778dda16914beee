// Every stored colour model against every output layout, in each organisation, whole and
// band by band, from a single image and from a sequence: a decode is either refused at its
// start with an error code, or reaches 100 within a bounded number of steps. A request
// the engine cannot serve must never leave the caller stepping into the same failure.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "codec/engine/CodecErrors.h"
#include "codec/format/VxlLayout.h"
#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

constexpr std::uint32_t kLayoutCount = 19;
// A 40 x 30 picture at its stored size takes a few dozen steps at most in any mode; this
// bound is far above that and far below a hang.
constexpr std::int32_t kStepBound = 5000;

// A file of the model with one extra channel in 32-pixel tiles (several tiles, so bands
// and tiles both come into play); as a sequence, a second frame repaints a corner and
// decoding image 1 composes both.
VxlBytes ModelBytes(std::uint8_t model, bool sequence) {
  TestFile file = OneImageFile(model, 40, 30, 1, 50 + model);
  file.tileSide = 32;
  if (sequence) {
    TestImage part = MakeTestImage(model, 20, 10, 1, 60 + model);
    part.rect = Rect(5, 10, 15, 30);
    part.perImageValue = 1;
    file.images.push_back(part);
    file.sequence = true;
    file.sequenceValue = 5;
  }
  return WriteBytes(file);
}

// The promise every decode keeps: refused at the start with an error code and no step, or
// stepped to 100 with the guard bytes intact. True when it finished.
bool ExpectRefusedAtStartOrFinished(const DecodeOutcome& o, const std::string& what) {
  if (o.startResult != kCodecOk) {
    EXPECT_LT(o.startResult, 0) << what;
    EXPECT_EQ(o.stepCalls, 0) << what;
    return false;
  }
  EXPECT_EQ(o.stepResult, 0) << what << ": after " << o.stepCalls << " steps";
  EXPECT_FALSE(o.percents.empty()) << what;
  if (!o.percents.empty()) {
    EXPECT_EQ(o.percents.back(), 100) << what;
  }
  EXPECT_TRUE(o.guardsIntact) << what << ": " << o.failure;
  return true;
}

TEST(ModelLayoutTable, EveryDecodeIsRefusedAtStartOrFinishes) {
  const std::uint8_t kModels[] = {ModelExtrasOnly, ModelGray8, ModelGrayDeep, ModelIndexed,
                                  ModelRgb,        ModelCmyk,  ModelLab};
  // Whether a whole decode of a single image started: a sequence of the same model
  // must accept and refuse the same outputs.
  std::map<std::tuple<int, std::uint32_t, std::uint32_t, bool>, bool> singleStarted;
  std::int32_t finished = 0, refused = 0;
  for (std::uint8_t model : kModels)
    for (bool sequence : {false, true}) {
      const VxlBytes bytes = ModelBytes(model, sequence);
      for (std::uint32_t layout = 0; layout < kLayoutCount; ++layout)
        for (std::uint32_t organisation = 0; organisation < 3; ++organisation)
          for (bool withExtra : {false, true})
            for (bool bands : {false, true})
              for (std::int32_t stepMode : {0, 2}) {
                Request r;
                r.image = sequence ? 1 : 0;
                r.outputWidth = 40;
                r.outputHeight = 30;
                r.layout = layout;
                r.organisation = organisation;
                r.bands = bands;
                r.stepMode = stepMode;
                if (withExtra || layout == 17) r.extras = {0};
                if (layout == 12 || layout == 13) r.palette = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000};
                std::ostringstream what;
                what << (sequence ? "sequence of model " : "model ") << int(model) << ", layout " << layout
                     << ", organisation " << organisation << ", extras " << r.extras.size()
                     << (bands ? ", bands" : ", whole") << ", step mode " << stepMode;
                Decoder decoder;
                decoder.Open(bytes);
                const DecodeOutcome o =
                    RunDecode(decoder, r, [](std::int32_t calls) { return calls >= kStepBound ? -1 : 0; });
                if (!bands) {
                  const auto key = std::make_tuple(int(model), layout, organisation, withExtra);
                  if (!sequence)
                    singleStarted[key] = o.startResult == kCodecOk;
                  else
                    EXPECT_EQ(o.startResult == kCodecOk, singleStarted[key]) << what.str() << ": " << o.startResult;
                }
                ++(ExpectRefusedAtStartOrFinished(o, what.str()) ? finished : refused);
              }
    }
  // Both kinds occur: outputs of other colour models are refused, those of the model finish.
  EXPECT_GT(finished, 0);
  EXPECT_GT(refused, 0);
}

// The same promise at other sizes, where every model goes through the scaling chain: a
// reduction by half, an odd one and an enlargement, into every layout, whole, from a
// single image.
TEST(ModelLayoutTable, EveryScaledDecodeIsRefusedAtStartOrFinishes) {
  const std::uint8_t kModels[] = {ModelExtrasOnly, ModelGray8, ModelGrayDeep, ModelIndexed,
                                  ModelRgb,        ModelCmyk,  ModelLab};
  std::int32_t finished = 0;
  for (std::uint8_t model : kModels) {
    const VxlBytes bytes = ModelBytes(model, false);
    for (std::uint32_t layout = 0; layout < kLayoutCount; ++layout)
      for (std::int32_t side : {20, 13, 60}) {
        Request r;
        r.outputWidth = side;
        r.outputHeight = side * 3 / 4;
        r.layout = layout;
        r.extras = {0};
        if (layout == 12 || layout == 13) r.palette = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000};
        std::ostringstream what;
        what << "model " << int(model) << ", layout " << layout << ", " << r.outputWidth << "x" << r.outputHeight;
        if (ExpectRefusedAtStartOrFinished(DecodeBytes(bytes, r), what.str())) ++finished;
      }
  }
  EXPECT_GT(finished, 0);
}

// The cases of the host's band reads: an RGB picture into four-ink or Lab output is
// refused at the start, whole or in bands, from a single image or a sequence.
TEST(ModelLayoutTable, RgbIntoCmykOrLabIsRefusedAtStart) {
  for (bool sequence : {false, true}) {
    const VxlBytes bytes = ModelBytes(ModelRgb, sequence);
    for (std::uint32_t layout : {16u, 18u})
      for (bool bands : {false, true}) {
        Request r;
        r.image = sequence ? 1 : 0;
        r.outputWidth = 40;
        r.outputHeight = 30;
        r.layout = layout;
        r.organisation = 0;
        r.bands = bands;
        r.stepMode = 0;
        const DecodeOutcome o = DecodeBytes(bytes, r);
        // A sequence in bands is refused for being a sequence first.
        EXPECT_EQ(o.startResult, sequence && bands ? kCodecBandsOnSequence : kCodecBadPixelFormat)
            << (sequence ? "sequence, " : "") << "layout " << layout << (bands ? ", bands" : ", whole");
        EXPECT_EQ(o.stepCalls, 0);
      }
  }
}

}  // namespace
}  // namespace ov::testing
