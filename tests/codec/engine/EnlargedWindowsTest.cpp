// Windows of enlargements: the fast and turbo methods make only what a band needs of each
// tile's enlargement, and that gives the pixels the enlargement of the whole tile gives;
// one decode's memory is reckoned before anything is allocated and a request above the
// limit is refused as out of memory, while a small window of a huge enlargement stays
// far below it.
#include <gtest/gtest.h>

#include <sstream>

#include "codec/engine/decode/DecodeBudget.h"
#include "codec/engine/decode/ScaledRenderer.h"
#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

// Enlargements through the whole tiles for the life of the guard.
class WholeTiles {
 public:
  explicit WholeTiles(bool on = true) { EnlargeWholeTilesOnly(on); }
  ~WholeTiles() { EnlargeWholeTilesOnly(false); }
};

// The memory limit lowered for the life of the guard.
class MemoryLimit {
 public:
  explicit MemoryLimit(std::uint64_t bytes) { SetDecodeMemoryLimit(bytes); }
  ~MemoryLimit() { SetDecodeMemoryLimit(0); }
};

// A square output of the side through a window, by the scale code.
Request Square(std::int32_t side, const Rect& window, std::uint32_t layout, std::int32_t code) {
  Request r;
  r.outputWidth = side;
  r.outputHeight = side;
  r.window = window;
  r.layout = layout;
  r.scaleCode = code;
  return r;
}

std::string Describe(const Request& r) {
  std::ostringstream s;
  s << r.outputWidth << "x" << r.outputHeight << " window (" << r.window.left << "," << r.window.top << " "
    << r.window.Width() << "x" << r.window.Height() << ") code " << r.scaleCode << (r.bands ? " in bands" : "");
  return s.str();
}

TEST(EnlargedWindows, WhatABandNeedsOfATileIsWhatTheWholeTileGives) {
  // 96 x 80 RGB with an extra channel in 32-pixel tiles, doubled (the doublings alone),
  // tripled and enlarged 31 times (doublings, then a reduction for the fast method), and
  // to odd sizes; whole, in windows across tile borders and of a few pixels, whole and in
  // bands.
  TestFile file = OneImageFile(ModelRgb, 96, 80, 1, 41);
  file.tileSide = 32;
  const VxlBytes bytes = WriteBytes(file);
  struct Size {
    std::int32_t w, h;
  };
  const Size kSizes[] = {{192, 160}, {288, 240}, {2976, 2480}, {250, 201}};
  for (const Size& size : kSizes)
    for (std::int32_t code : {16, 32})
      for (const Rect& window : {Rect(), Rect(size.h / 3, size.w / 3, size.h / 3 + 37, size.w / 3 + 45),
                                 Rect(size.h - 5, size.w - 3, size.h, size.w), Rect(0, 0, 1, 1)}) {
        // Whole outputs of the large size are left to the windows.
        if (window.IsEmpty() && size.w > 1000) continue;
        for (bool bands : {false, true}) {
          Request r;
          r.outputWidth = size.w;
          r.outputHeight = size.h;
          r.window = window;
          r.layout = 0;
          r.extras = {0};
          r.scaleCode = code;
          r.bands = bands;
          const DecodeOutcome parts = DecodeBytes(bytes, r);
          DecodeOutcome whole;
          {
            WholeTiles guard;
            whole = DecodeBytes(bytes, r);
          }
          ASSERT_EQ(parts.stepResult, kCodecOk) << Describe(r);
          ASSERT_EQ(whole.stepResult, kCodecOk) << Describe(r);
          EXPECT_TRUE(parts.guardsIntact) << Describe(r) << ": " << parts.failure;
          EXPECT_EQ(parts.bands, whole.bands) << Describe(r);
          ASSERT_EQ(parts.picture.channels, whole.picture.channels) << Describe(r);
        }
      }
}

// A decode as DecodeBytes makes it, and when its start is refused, a step asked for all the
// same, as by a caller that went on regardless.
struct Attempt {
  DecodeOutcome out;
  std::int32_t stepAfterRefusal = kCodecOk;
  VXLGDecodeStepParams step{};
};
Attempt Decode(const VxlBytes& bytes, const Request& r) {
  Attempt a;
  Decoder decoder;
  decoder.Open(bytes);
  a.out = RunDecode(decoder, r);
  if (a.out.startResult != kCodecOk) {
    std::uint8_t sample = 0;
    void* planes[4] = {&sample, &sample, &sample, &sample};
    const std::int32_t strides[4] = {1, 1, 1, 1};
    a.step = NewBlock<VXLGDecodeStepParams>();
    a.step.planes = planes;
    a.step.strides = strides;
    a.stepAfterRefusal = VXLGDecodeStep(decoder.handle, &a.step);
    a.step.planes = nullptr;  // the buffers end here
    a.step.strides = nullptr;
  }
  return a;
}

// What the caller of a start refused for its memory sees: the out-of-memory code, no buffer
// sizes or band in its block, and a step afterwards refused, as nothing was started.
void ExpectRefusedAtTheStart(const Attempt& a, const std::string& what) {
  EXPECT_EQ(a.out.startResult, kCodecNoMemory) << what;
  EXPECT_EQ(a.out.started.bytesNeeded, 0u) << what;
  EXPECT_EQ(a.out.started.fullWidth, 0) << what;
  EXPECT_EQ(a.out.started.fullHeight, 0) << what;
  EXPECT_EQ(a.out.started.deliveredWidth, 0) << what;
  EXPECT_EQ(a.out.started.deliveredHeight, 0) << what;
  EXPECT_EQ(a.stepAfterRefusal, kCodecRendererNotReady) << what;
  EXPECT_EQ(a.step.percent, 0) << what;
  EXPECT_EQ(a.step.deliveredWidth, 0) << what;
}

TEST(EnlargedWindows, ASmallWindowOfAHugeEnlargementStaysFarBelowTheLimit) {
  // An 8 x 8 RGB picture at 8190 and 32767 a side, a 64 x 64 window: by the fast and the
  // turbo methods it needs some megabytes, and decodes under a limit of 32 MB; made from
  // whole enlarged tiles it would need gigabytes and is refused, as the high-quality
  // method's whole-tile doublings are, at the start and with the out-of-memory code.
  const VxlBytes bytes = WriteBytes(OneImageFile(ModelRgb, 8, 8, 0, 3));
  MemoryLimit limit(32u << 20);
  for (std::int32_t side : {8190, 32767})
    for (std::int32_t code : {0, 15, 16, 32})
      for (bool wholeTiles : {false, true}) {
        Request r = Square(side, Rect(side / 2, side / 3, side / 2 + 64, side / 3 + 64), 0, code);
        r.bands = true;
        Attempt a;
        {
          WholeTiles guard(wholeTiles);
          a = Decode(bytes, r);
        }
        const bool fits = !wholeTiles && (code == 16 || code == 32);
        const std::string what = Describe(r) + (wholeTiles ? " whole tiles" : "");
        if (fits) {
          EXPECT_EQ(a.out.startResult, kCodecOk) << what;
          EXPECT_EQ(a.out.stepResult, kCodecOk) << what;
          // The band buffers the caller is asked for are no larger than the window.
          EXPECT_LE(a.out.started.fullWidth, 64) << what;
          EXPECT_LE(a.out.started.fullHeight, 64) << what;
          EXPECT_TRUE(a.out.guardsIntact) << what << ": " << a.out.failure;
        } else {
          ExpectRefusedAtTheStart(a, what);
        }
      }
}

TEST(EnlargedWindows, TheDefaultLimitRefusesWholeTileDoublingsOfGigabytes) {
  // The same picture at 32767 a side by the fractal methods doubles a whole 8 x 8 tile 12
  // times: far above 1 GiB, refused. Below the limit, 256 a side, it decodes.
  const VxlBytes bytes = WriteBytes(OneImageFile(ModelGray8, 8, 8, 0, 3));
  EXPECT_EQ(DecodeMemoryLimit(), std::uint64_t{1} << 30);
  for (std::int32_t code : {0, 15})
    for (std::int32_t side : {32767, 256}) {
      const Request r = Square(side, Rect(side / 2, side / 2, side / 2 + 16, side / 2 + 16), 14, code);
      const Attempt a = Decode(bytes, r);
      if (side > 256) {
        ExpectRefusedAtTheStart(a, Describe(r));
      } else {
        EXPECT_EQ(a.out.startResult, kCodecOk) << Describe(r);
        EXPECT_EQ(a.out.stepResult, kCodecOk) << Describe(r);
      }
    }
}

TEST(EnlargedWindows, ASequenceFrameIsComposedWithinTheLimit) {
  // A sequence composes its frame over the whole window: 32767 x 32767 RGB would be 3 GiB,
  // refused at the start; a 64 x 64 window of it decodes.
  TestFile file;
  file.sequence = true;
  file.images.push_back(MakeTestImage(ModelRgb, 12, 10, 0, 4));
  file.images.push_back(MakeTestImage(ModelRgb, 3, 2, 0, 5));
  file.images[1].rect = Rect(2, 4, 4, 7);
  const VxlBytes bytes = WriteBytes(file);
  for (const Rect& window : {Rect(), Rect(1000, 2000, 1064, 2064)}) {
    Request r = Square(32767, window, 0, 16);
    r.image = 1;
    const Attempt a = Decode(bytes, r);
    if (window.IsEmpty()) {
      ExpectRefusedAtTheStart(a, Describe(r));
    } else {
      EXPECT_EQ(a.out.startResult, kCodecOk) << Describe(r);
      EXPECT_EQ(a.out.stepResult, kCodecOk) << Describe(r);
    }
  }
}

}  // namespace
}  // namespace ov::testing
