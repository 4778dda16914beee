// Every library allocation of an encode, from opening the encoder to reading the file
// out, failed in turn: the call that meets it answers -18004, nothing leaks, and either
// the same call succeeds when tried again, giving at the end the very file of a run
// without failures, or the encoder closes cleanly there and then.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/codec/engine/EncoderHarness.h"
#include "tests/support/AllocationFailure.h"

namespace ov::testing {
namespace {

// One encode's inputs, with pixelFormat, lossy and strip passed to the interface unchanged.
struct Session {
  TestImage image;
  std::uint32_t pixelFormat = 0x2100;
  std::int32_t lossy = 0;
  std::int32_t strip = 0;
  std::vector<TestPalette> palettes;
};

// One encode through the interface. Each call goes through `call`, which may try it again;
// false when the run stopped early (the encoder is then closed by its owner).
bool RunSession(Encoder& encoder, const Session& s, const std::function<bool(std::int32_t&, const std::function<std::int32_t()>&)>& call,
                VxlBytes* out) {
  // r holds the result of the latest call that the `call` wrapper made.
  std::int32_t r = 0;
  // Declares one image together with the session's colour tables.
  if (!call(r, [&] { return encoder.Declare(1, s.palettes); })) return false;
  VXLGChunkWrite chunk = NewEncoderBlock<VXLGChunkWrite>();
  chunk.imageIndex = 0;
  chunk.type = 0x41424344;
  // byteCount matches the five characters of the chunk's text.
  chunk.byteCount = 5;
  chunk.bytes = "chunk";
  if (!call(r, [&] { return VXLGWriteChunk(encoder.handle, &chunk); })) return false;
  if (!call(r, [&] { return encoder.Options(s.lossy, s.strip); })) return false;
  // One entry more than the extra count is passed, each entry three bytes long.
  std::vector<VXLGExtraData> extraData(s.image.ExtraCount() + 1u, VXLGExtraData{3, "xyz"});
  VXLGEncodeImage add = NewEncoderBlock<VXLGEncodeImage>();
  add.width = s.image.Width();
  add.height = s.image.Height();
  add.pixelFormat = s.pixelFormat;
  add.extraCount = s.image.ExtraCount();
  add.extraData = extraData.data();
  add.paletteIndex = s.image.paletteIndex;
  if (!call(r, [&] { return VXLGAddImage(encoder.handle, &add); })) return false;
  // AddImage answers with the first region the caller must supply.
  Rect supply = Rect::FromOriginSize(Point{add.supplyX, add.supplyY}, add.supplyWidth, add.supplyHeight);
  VXLGEncodeStepParams step = NewEncoderBlock<VXLGEncodeStepParams>();
  step.stepMode = 0;
  // Steps run until 100 percent, with a limit on the number of calls. The buffers are laid out
  // anew for each call's supply region.
  for (int calls = 0; calls < 10000 && step.percent != 100; ++calls) {
    const CallerBuffers buffers = LayOut(s.image, supply, s.pixelFormat);
    step.buffers = buffers.pointers.data();
    step.strides = buffers.strides.data();
    if (!call(r, [&] { return VXLGEncodeStep(encoder.handle, &step); })) return false;
    // A next width of 0 leaves the supply region unchanged for the following call.
    if (step.nextWidth != 0) supply = Rect::FromOriginSize(Point{step.nextX, step.nextY}, step.nextWidth, step.nextHeight);
  }
  VXLGEncodeResult result = NewEncoderBlock<VXLGEncodeResult>();
  if (!call(r, [&] { return VXLGFinishEncode(encoder.handle, &result); })) return false;
  out->assign(result.totalSize, 0);
  // The file is read out in pieces of 700 bytes, each into its own place in out.
  for (std::uint32_t at = 0; at < result.totalSize; at += 700) {
    VXLGEncodedData data = NewEncoderBlock<VXLGEncodedData>();
    data.byteCount = 700;
    data.destination = out->data() + at;
    if (!call(r, [&] { return VXLGReadEncoded(encoder.handle, &data); })) return false;
  }
  return true;
}

void SweepSession(const Session& s) {
  // The first run, without failures, gives the expected file and counts every allocation it makes,
  // the opening included, so that each one can be failed in turn below.
  const std::int64_t before = allocation_control::Live();
  VxlBytes expected;
  std::uint64_t allocations = 0;
  {
    const std::uint64_t start = allocation_control::Count();
    Encoder encoder;
    ASSERT_TRUE(RunSession(encoder, s, [](std::int32_t& r, const std::function<std::int32_t()>& f) {
      r = f();
      EXPECT_EQ(r, kCodecOk);
      return r == kCodecOk;
    }, &expected));
    allocations = allocation_control::Count() - start;
  }
  ASSERT_EQ(allocation_control::Live(), before);
  ASSERT_GT(allocations, 10u);
  // Allocation k fails twice: once with the failed call tried again, once with the run abandoned.
  for (std::uint64_t k = 1; k <= allocations; ++k) {
    for (bool retry : {true, false}) {
      {
        VxlBytes bytes;
        int calls = 0, failedCall = 0;
        std::unique_ptr<Encoder> encoder;
        FailAllocation fail(k);
        // The opening allocations count too.
        std::int32_t handle = 0;
        // If opening meets the failure, there is no encoder to run, so this pass ends at once.
        if (VXLGOpenEncoder(&handle) != kCodecOk) {
          EXPECT_TRUE(fail.Fired());
          continue;
        }
        encoder.reset(new Encoder(handle));
        const bool finished = RunSession(*encoder, s, [&](std::int32_t& r, const std::function<std::int32_t()>& f) {
          ++calls;
          r = f();
          // failedCall remembers the call that met the failure. With retry the same call is made
          // once more and must then succeed.
          if (r == kCodecNoMemory) {
            failedCall = calls;
            EXPECT_TRUE(fail.Fired()) << "allocation " << k;
            // Returning false leaves the half-run encoder to its unique_ptr, which closes it when
            // the block ends.
            if (!retry) return false;
            r = f();
          }
          EXPECT_EQ(r, kCodecOk) << "allocation " << k << (retry ? ", tried again" : "") << " in call " << calls;
          return r == kCodecOk;
        }, &bytes);
        if (retry) {
          EXPECT_TRUE(finished) << "allocation " << k;
          EXPECT_TRUE(bytes == expected) << "allocation " << k << " failed in call " << failedCall
                                         << " and gave another file: " << bytes.size() << " bytes, not " << expected.size();
        }
      }
      // Checked after the block, once the encoder is destroyed, so any allocation still live is a
      // leak.
      EXPECT_EQ(allocation_control::Live(), before) << "leak after allocation " << k << " failed";
    }
  }
}

TEST(EncoderMemory, OpeningAnEncoder) {
  const std::int64_t before = allocation_control::Live();
  // k grows until the k-th allocation is no longer reached, which means opening needs fewer than k
  // allocations. That opening then succeeds and is closed.
  for (std::uint64_t k = 1;; ++k) {
    // The sentinel must survive a failed opening untouched.
    std::int32_t handle = 0x5EED;
    FailAllocation fail(k);
    const std::int32_t result = VXLGOpenEncoder(&handle);
    if (!fail.Fired()) {
      ASSERT_EQ(result, kCodecOk);
      VXLGCloseEncoder(handle);
      break;
    }
    EXPECT_EQ(result, kCodecNoMemory);
    EXPECT_EQ(handle, 0x5EED);
    EXPECT_EQ(allocation_control::Live(), before);
  }
}

TEST(EncoderMemory, EveryAllocationOfAToneImageWithExtraChannels) {
  Session s;
  s.image = MakeTestImage(ModelRgb, 20, 6, 1, 3);  // padded
  s.pixelFormat = 0x0104;                            // alpha in the interleaved buffer
  // The copied channel 3 becomes a further extra channel.
  s.image.channels.push_back(s.image.channels[3]);   // and one extra channel more
  SweepSession(s);
}

TEST(EncoderMemory, EveryAllocationOfAnIndexedImageInStrips) {
  Session s;
  // The image uses 16 colours, matching the palette of 16 entries, and is encoded in strips.
  s.image = MakeTestImage(ModelIndexed, 260, 9, 1, 4, 16);
  s.pixelFormat = 0x210C;
  s.strip = 1;
  s.palettes.push_back(MakeTestPalette(16, 2));
  SweepSession(s);
}

TEST(EncoderMemory, EveryAllocationOfAVisuallyLosslessFourInkImage) {
  Session s;
  s.image = MakeTestImage(ModelCmyk, 20, 20, 0, 5);
  s.pixelFormat = 0x1210;
  // Lossy 1 selects the visually lossless coding.
  s.lossy = 1;
  SweepSession(s);
}

}  // namespace
}  // namespace ov::testing
