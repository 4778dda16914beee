// Every library allocation of opening a decoder, giving it input, asking it about the file
// and starting a decode, failed in turn: -18004, nothing leaked, and the decoder goes on
// working once memory is back.
#include <gtest/gtest.h>

#include <functional>

#include "tests/codec/engine/DecoderHarness.h"
#include "tests/support/AllocationFailure.h"

namespace ov::testing {
namespace {

// Runs attempt on a fresh decoder (made by prepare) with allocation k failing, for every
// allocation of a normal run. Returns how many allocations a normal run makes.
std::uint64_t SweepAllocationFailures(const std::function<void(Decoder&)>& prepare,
                                      const std::function<std::int32_t(Decoder&)>& attempt) {
  // Taken before any decoder exists, so the decoder's own blocks must be gone once it is
  // destroyed.
  const std::int64_t before = allocation_control::Live();
  std::uint64_t allocations = 0;
  {
    Decoder decoder;
    prepare(decoder);
    // Counting starts after prepare, so only the attempt's allocations set how many failures are
    // swept.
    const std::uint64_t start = allocation_control::Count();
    EXPECT_EQ(attempt(decoder), kCodecOk);
    allocations = allocation_control::Count() - start;
  }
  EXPECT_EQ(allocation_control::Live(), before);
  // Each k runs on a new decoder, so each run fails at a different allocation of the attempt.
  for (std::uint64_t k = 1; k <= allocations; ++k) {
    {
      Decoder decoder;
      prepare(decoder);
      std::int32_t result;
      {
        FailAllocation fail(k);
        result = attempt(decoder);
        // A run that stops short of allocation k never fails, and then any result is accepted.
        if (fail.Fired()) {
          EXPECT_EQ(result, kCodecNoMemory) << "allocation " << k;
        }
      }
      // The same decoder, retried with memory back, must succeed, so a failed call leaves it
      // usable.
      EXPECT_EQ(attempt(decoder), kCodecOk) << "after allocation " << k << " failed";
    }
    EXPECT_EQ(allocation_control::Live(), before) << "leak after allocation " << k << " failed";
  }
  return allocations;
}

TEST(DecoderMemory, Opening) {
  const std::int64_t before = allocation_control::Live();
  // Raises k until an open no longer reaches the failing allocation; k > 1 there proves that
  // opening allocates at all.
  for (std::uint64_t k = 1;; ++k) {
    // A sentinel: a failed open must leave the caller's handle as it was.
    std::int32_t handle = 0x5EED;
    FailAllocation fail(k);
    const std::int32_t result = VXLGOpenDecoder(&handle);
    if (!fail.Fired()) {
      ASSERT_EQ(result, kCodecOk);
      ASSERT_GT(k, 1u);
      VXLGCloseDecoder(handle);
      break;
    }
    EXPECT_EQ(result, kCodecNoMemory);
    EXPECT_EQ(handle, 0x5EED);
    EXPECT_EQ(allocation_control::Live(), before);
  }
  EXPECT_EQ(allocation_control::Live(), before);
}

TEST(DecoderMemory, InputAndEveryQuestion) {
  const VxlBytes& bytes = Written(RgbTilesFile()).bytes;
  // Each call runs only if the ones before succeeded, so the first failure becomes the result.
  const std::uint64_t n = SweepAllocationFailures([](Decoder&) {}, [&](Decoder& d) {
    std::int32_t r = d.Input(bytes, bytes.size());
    VXLGFileInfo file = NewBlock<VXLGFileInfo>();
    if (r == kCodecOk) r = VXLGGetFileInfo(d.handle, &file);
    VXLGImageInfo image = NewBlock<VXLGImageInfo>();
    if (r == kCodecOk) r = VXLGGetImageInfo(d.handle, &image);
    // Two sizes, buffers of 5 and 11 bytes and a 3-byte chunk match RgbTilesFile's extra data and
    // image chunk; the zeroed blocks ask for image 0 and chunk 0.
    std::uint32_t sizes[2] = {};
    VXLGChannelData channels = NewBlock<VXLGChannelData>();
    channels.entries = sizes;
    if (r == kCodecOk) r = VXLGGetChannelDataSizes(d.handle, &channels);
    std::uint8_t first[5], second[11];
    void* targets[2] = {first, second};
    channels.entries = targets;
    if (r == kCodecOk) r = VXLGGetChannelData(d.handle, &channels);
    std::uint8_t chunk[3];
    VXLGChunkData data = NewBlock<VXLGChunkData>();
    data.destination = chunk;
    if (r == kCodecOk) r = VXLGReadChunk(d.handle, &data);
    return r;
  });
  EXPECT_GT(n, 3u);
}

TEST(DecoderMemory, Palettes) {
  const VxlBytes& bytes = Written(IndexedFile()).bytes;
  // Opening happens in prepare, so only the colour-table calls are swept.
  SweepAllocationFailures([&](Decoder& d) { d.Open(bytes); }, [](Decoder& d) {
    VXLGPaletteInfo size = NewBlock<VXLGPaletteInfo>();
    size.paletteIndex = 1;
    std::int32_t r = VXLGGetPaletteSize(d.handle, &size);
    // Room for 16 colours in layout 0, which NewBlock's zeroing selects: 4 bytes, then 4 per
    // colour.
    std::uint8_t table[4 + 4 * 16];
    VXLGPaletteData data = NewBlock<VXLGPaletteData>();
    data.paletteIndex = 1;
    data.destination = table;
    if (r == kCodecOk) r = VXLGGetPalette(d.handle, &data);
    return r;
  });
}

TEST(DecoderMemory, StartingADecode) {
  // Extra list, the caller's table and the progress table's points all take memory.
  const VxlBytes& bytes = Written(GrayFile()).bytes;
  // Static so the capture-free attempt lambda can name them, and they outlive every run.
  static const std::int32_t extras[3] = {0, 1, 2};
  static std::uint8_t colours[4 + 4 * 8] = {};
  const std::uint64_t n = SweepAllocationFailures(
      [&](Decoder& d) {
        d.Open(bytes);
        InstallRecorder(d);
      },
      [](Decoder& d) {
        VXLGDecodeParams p = NewBlock<VXLGDecodeParams>();
        p.outputWidth = 20;
        p.outputHeight = 15;
        p.pixelFormat = 0x210C;
        p.extraCount = 3;
        p.extraList = extras;
        p.partial = 1;
        p.palette.count = 8;
        p.palette.data = colours;
        return VXLGStartDecode(d.handle, &p);
      });
  EXPECT_GE(n, 3u);
}

}  // namespace
}  // namespace ov::testing
