// Test fixture: a decoder handle that closes itself, blocks that carry their own size,
// the test files the decoder tests share, and a step machine that records what the
// decode context asks of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/DecodeContext.h"
#include "codec/engine/DecoderInterface.h"
#include "tests/support/VxlTestFile.h"

namespace ov::testing {

template <class Block>
Block NewBlock() {
  Block block{};
  block.size = static_cast<std::int32_t>(sizeof(Block));
  return block;
}

struct Decoder {
  Decoder() { EXPECT_EQ(VXLGOpenDecoder(&handle), kCodecOk); }
  ~Decoder() {
    if (handle != 0) VXLGCloseDecoder(handle);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The first n bytes of the file as input; the status and layer-0 length in the block.
  std::int32_t Input(const VxlBytes& bytes, std::size_t n, VXLGInputParams* out = nullptr) {
    VXLGInputParams p = NewBlock<VXLGInputParams>();
    p.byteCount = static_cast<std::uint32_t>(n);
    p.data = bytes.data();
    const std::int32_t result = VXLGSetDecoderInput(handle, &p);
    if (out != nullptr) *out = p;
    return result;
  }
  // The whole file as input, then the file information.
  VXLGFileInfo Open(const VxlBytes& bytes) {
    EXPECT_EQ(Input(bytes, bytes.size()), kCodecOk);
    VXLGFileInfo info = NewBlock<VXLGFileInfo>();
    EXPECT_EQ(VXLGGetFileInfo(handle, &info), kCodecOk);
    return info;
  }
  DecodeContext* Context() const { return ResolveContext<DecodeContext>(handle); }

  std::int32_t handle = 0;
};

// Files written once per test program.
const WrittenFile& Written(const TestFile& file);
// 40 x 30 gray, one tile, with an image chunk, two file chunks (one empty) and a progress
// table.
const TestFile& GrayFile();
// 70 x 50 RGB in 32-pixel tiles with two extra channels carrying auxiliary data, lossless,
// with a progress table.
const TestFile& RgbTilesFile();
// 20 x 12 indexed, using the second of two colour tables (the second with a transparent
// entry).
const TestFile& IndexedFile();
// A sequence of three images: the 24 x 20 frame, then changed rectangles of it, with
// per-image values 0, 11 and 12.
const TestFile& SequenceFile();

// A step machine standing in for the renderer: it records the calls and the context
// state it was shown, and answers what the test sets.
class RecordingSteps final : public DecodeSteps {
 public:
  void AttachFile(VxlFileFacade* f) override {
    ++attachCalls;
    file = f;
  }
  std::int32_t Prepare(DecodeContext& context) override {
    ++prepareCalls;
    preparedPaletteCount = context.palette.count;
    preparedFormat = context.request.layout.format;
    context.bandRect = band;
    context.centring = centring;
    return prepareResult;
  }
  Rect FullRect() const override { return full; }
  std::int32_t Step(DecodeContext& context, VXLGDecodeStepParams& params) override {
    ++stepCalls;
    if (stepResult == kCodecOk && finishOnStep) {
      context.finished = 1;
      params.percent = 100;
    }
    return stepResult;
  }
  void EndImage(DecodeContext&) override { ++endCalls; }
  void InputReplaced(DecodeContext&) override { ++inputCalls; }

  VxlFileFacade* file = nullptr;
  int attachCalls = 0, prepareCalls = 0, stepCalls = 0, endCalls = 0, inputCalls = 0;
  std::int32_t prepareResult = kCodecOk, stepResult = kCodecOk;
  bool finishOnStep = false;
  Rect band, full;
  Point centring;
  std::uint16_t preparedPaletteCount = 0;
  std::int32_t preparedFormat = -1;
};

// Puts a recording step machine into the decoder (the context owns it).
RecordingSteps* InstallRecorder(const Decoder& decoder);

}  // namespace ov::testing
