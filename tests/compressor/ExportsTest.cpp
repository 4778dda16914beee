/*
 * Tests the compressor's exported handle API: the handle table, the order in which each function
 * checks its arguments, the size estimate's rounding, what a reset keeps, calls made from inside a
 * run's own progress function, and a cancelled run. `Handles` opens handles and closes any still
 * open when the test ends. `ContextOf` gives tests the internal `CompressorContext` behind a
 * handle, so they can check fields the API never reports, such as the tracker, the colour table
 * and `runActive`. Most argument checks are `Row`s: each runs on a freshly opened handle through
 * setup, call, expected status, then an optional check. The rows share scratch outputs through
 * globals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "compressor/Fxenc32.h"
#include "compressor/interface/CompressorContext.h"
#include "tests/support/AllocationFailure.h"

namespace ov::fxenc {
namespace {

// Opens handles for one test and closes whatever is still open at its end.
class Handles {
 public:
  // Closes every handle still recorded, even when an ASSERT cut the test short. The handle table
  // is shared by every test in the run, and the table test below expects its first open to return
  // 1. That only holds if earlier tests left no slot taken.
  ~Handles() {
    for (std::int32_t h : open_) CloseCompressor(h);
  }
  std::int32_t Open() {
    // Reports failure with EXPECT rather than ASSERT, because a fatal assertion cannot be used in
    // a function that returns a value. The handle is recorded either way.
    std::int32_t h = 0;
    EXPECT_EQ(OpenCompressor(&h, 0, 0, nullptr), 0);
    open_.push_back(h);
    return h;
  }
  void Close(std::int32_t h) {
    EXPECT_EQ(CloseCompressor(h), 0);
    // Removes the handle from the list so the destructor does not close it a second time.
    open_.erase(std::remove(open_.begin(), open_.end(), h), open_.end());
  }

 private:
  std::vector<std::int32_t> open_;
};

CompressorContext& ContextOf(std::int32_t h) {
  CompressorContext* c = nullptr;
  // Looks the handle up with the query use. The pointer it fills is returned as a reference for
  // direct field access.
  EXPECT_EQ(FindContext(h, HandleUse::kQuery, &c), 0);
  return *c;
}

// A 64 KiB static buffer, zero at start. It serves as the picture (64 rows of 192 bytes is 12,288
// bytes), as the output buffer, as the region-stream pointer and as the colour-table source. Rows
// that write into it must not rely on what earlier tests left there.
std::uint8_t g_pixels[64 * 1024];

TEST(CompressorExports, EveryHandleTakingFunctionChecksTheHandleFirst) {
  std::uint32_t u = 0;
  std::int32_t i = 0;
  std::uint8_t* streams[1] = {g_pixels};
  using Call = std::function<std::int32_t(std::int32_t)>;
  // Each export is wrapped with arguments that would otherwise pass, so only the handle can make
  // it fail. That also shows the handle is checked before anything else.
  const std::vector<std::pair<const char*, Call>> calls = {
      {"ResetCompressor", [](std::int32_t h) { return ResetCompressor(h); }},
      {"CloseCompressor", [](std::int32_t h) { return CloseCompressor(h); }},
      {"StartIncrementalCompression", [&](std::int32_t h) { return StartIncrementalCompression(h, &u, &u); }},
      {"GetNextImageRect", [&](std::int32_t h) { return GetNextImageRect(h, &u, &u, &u, &u); }},
      {"CompressToBuffer", [&](std::int32_t h) { return CompressToBuffer(h, 50, g_pixels, &u); }},
      {"EndIncrementalCompression", [&](std::int32_t h) { return EndIncrementalCompression(h, g_pixels, streams, &u); }},
      {"SetInputFormat", [](std::int32_t h) { return SetInputFormat(h, 3, 2, 1, 4, 0); }},
      {"GetInputFormat", [&](std::int32_t h) { return GetInputFormat(h, &i, &i, &i, &i, &i); }},
      {"SetImageResolution", [](std::int32_t h) { return SetImageResolution(h, 64, 64, 0, 0, 117, 0); }},
      {"GetImageResolution", [&](std::int32_t h) { return GetImageResolution(h, &u, &u, &u, &u, &u, &i); }},
      {"SetFIFFormat", [](std::int32_t h) { return SetFIFFormat(h, 0); }},
      {"GetFIFFormat", [&](std::int32_t h) { return GetFIFFormat(h, &i); }},
      {"SetFIFColorTable", [](std::int32_t h) { return SetFIFColorTable(h, 0, nullptr); }},
      {"GetMaxFIFSize", [&](std::int32_t h) { return GetMaxFIFSize(h, &u); }},
      {"SetCompressCallback", [](std::int32_t h) { return SetCompressCallback(h, nullptr); }},
      {"SetSearchBoxDimensions", [](std::int32_t h) { return SetSearchBoxDimensions(h, 64, 64); }},
      {"GetSearchBoxDimensions", [&](std::int32_t h) { return GetSearchBoxDimensions(h, &u, &u); }},
      {"SetCompressionSpeed", [](std::int32_t h) { return SetCompressionSpeed(h, 1); }},
      {"GetCompressionSpeed", [&](std::int32_t h) { return GetCompressionSpeed(h, &i); }},
      {"ClearImageBuffer", [](std::int32_t h) { return ClearImageBuffer(h); }},
      {"SetImageBuffer", [](std::int32_t h) { return SetImageBuffer(h, g_pixels, 192); }},
      {"GetFIFSizeEstimate", [&](std::int32_t h) { return GetFIFSizeEstimate(h, 50, 1, &u); }},
  };
  // The count guards against a function being dropped from the list without anyone noticing.
  ASSERT_EQ(calls.size(), 22u);
  Handles handles;
  // Opening two handles and closing the first gives `closed`, a slot that was valid and is now
  // free. `other` stays open to show that bad calls leave a live neighbour alone.
  const std::int32_t closed = handles.Open();
  const std::int32_t other = handles.Open();
  handles.Close(closed);
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // Handle 0 gives -40, the same status the null-pointer rows expect. 256 and -1 are outside the
    // table and give -102. A free slot inside the table gives -101.
    EXPECT_EQ(call(0), -40);
    EXPECT_EQ(call(256), -102);
    EXPECT_EQ(call(-1), -102);
    EXPECT_EQ(call(closed), -101);
  }
  // Speed 1 is what a new handle starts with. After 88 failed calls it still reads 1.
  EXPECT_EQ(ContextOf(other).speed, 1);  // an open neighbour is untouched by all of it
}

TEST(CompressorExports, HandleTableOpensUpTo255AndReusesTheLowestFreeSlot) {
  Handles handles;
  // The slots are handed out in order from 1 to 255, and the 256th open fails.
  for (std::int32_t expected = 1; expected <= 255; ++expected) ASSERT_EQ(handles.Open(), expected);
  // Preset to 1234 so any write on a failed open would show.
  std::int32_t h = 1234;
  EXPECT_EQ(OpenCompressor(&h, 0, 0, nullptr), -100);
  EXPECT_EQ(h, 1234);
  // Freeing slot 7 and opening again returns 7. The next open takes the lowest free slot, not the
  // next slot after the highest.
  handles.Close(7);
  EXPECT_EQ(handles.Open(), 7);
  handles.Close(9);
  // Non-zero second and third arguments are refused with -140 while slot 9 is free. The open after
  // it still gets 9, so the refusal did not hold the slot.
  EXPECT_EQ(OpenCompressor(&h, 1, 2, nullptr), -140);  // a board: refused, its slot not kept
  EXPECT_EQ(h, 1234);
  EXPECT_EQ(handles.Open(), 9);
  // The table is full again at this point, yet the null output gives -40 rather than -100. So the
  // null check comes before the search for a free slot.
  EXPECT_EQ(OpenCompressor(nullptr, 0, 0, nullptr), -40);
}

TEST(CompressorExports, OpenThatCannotAllocateTakesNoSlot) {
  Handles handles;
  const std::int32_t first = handles.Open();
  std::int32_t h = 0;
  {
    // Makes an allocation fail only within this scope, so the `Open` after it allocates normally.
    ov::testing::FailAllocation fail(1);
    EXPECT_EQ(OpenCompressor(&h, 0, 0, nullptr), -20);
  }
  // Getting first + 1 shows the failed open released the slot it had claimed.
  EXPECT_EQ(handles.Open(), first + 1);
}

// One argument-check case. `setup` prepares the new handle, `call` returns the status under test,
// and `check`, when not null, inspects the handle afterwards.
struct Row {
  const char* what;
  std::function<void(std::int32_t)> setup;
  std::function<std::int32_t(std::int32_t)> call;
  std::int32_t expected;
  std::function<void(std::int32_t)> check;
};

void Sized(std::int32_t h, std::uint32_t w, std::uint32_t hh) {
  // Zero output size with unit 117 and exponent 0 is the combination the "outX 0" row shows to be
  // the defaults.
  ASSERT_EQ(SetImageResolution(h, w, hh, 0, 0, 117, 0), 0);
}
// A stride of 192 is exactly 3 x 64, the smallest the compressor accepts: 191 gives -121.
void Ready(std::int32_t h) {  // a 64 x 64 picture in a buffer of 192-byte rows
  Sized(h, 64, 64);
  ASSERT_EQ(SetInputFormat(h, 3, 2, 1, 4, 0), 0);
  ASSERT_EQ(SetImageBuffer(h, g_pixels, 192), 0);
}
void Nothing(std::int32_t) {}

// Globals let the capture-free row lambdas pass outputs from setup to check. For example, one row
// presets `u1` to 7 in setup and proves it zeroed in check.
std::uint32_t u1, u2, u3, u4;
std::int32_t i1, i2, i3, i4, i5;
std::uint8_t* g_streams[1] = {g_pixels};

void ExpectResolution(std::int32_t h, std::int32_t status, std::uint32_t w, std::uint32_t hh, std::uint32_t x,
                      std::uint32_t y, std::uint32_t unit, std::int32_t exponent) {
  std::uint32_t a, b, c, d, e;
  std::int32_t f;
  // The status must match as well as the values. After a failed or partial set, the getter returns
  // -121 yet still writes what it holds, which may be zeros.
  EXPECT_EQ(GetImageResolution(h, &a, &b, &c, &d, &e, &f), status);
  EXPECT_EQ(a, w);
  EXPECT_EQ(b, hh);
  EXPECT_EQ(c, x);
  EXPECT_EQ(d, y);
  EXPECT_EQ(e, unit);
  EXPECT_EQ(f, exponent);
}

std::uint32_t Estimate(std::int32_t h, std::uint32_t w, std::uint32_t hh, std::int32_t q) {
  Sized(h, w, hh);
  std::uint32_t bytes = 0;
  // The estimate is always asked at speed 1; only size and quality vary.
  EXPECT_EQ(GetFIFSizeEstimate(h, q, 1, &bytes), 0);
  return bytes;
}

TEST(CompressorExports, ArgumentChecksInOrder) {
  // Each row opens a new handle inside its own `Handles`, so no state carries from one row to the
  // next. Rows for the same function go from the earliest check to the latest. For example,
  // `CompressToBuffer` reports size never set (-121) before a missing buffer (-190), and both
  // before quality (-161).
  const std::vector<Row> rows = {
      {"OpenCompressor: null handle pointer", Nothing, [](std::int32_t) { return OpenCompressor(nullptr, 0, 0, nullptr); }, -40, nullptr},

      {"StartIncremental: null region count", Nothing, [](std::int32_t h) { return StartIncrementalCompression(h, nullptr, &u1); }, -40, nullptr},
      {"StartIncremental: null bound", Nothing, [](std::int32_t h) { return StartIncrementalCompression(h, &u1, nullptr); }, -40, nullptr},
      {"StartIncremental: size never set", Nothing, [](std::int32_t h) { return StartIncrementalCompression(h, &u1, &u2); }, -121, nullptr},
      {"StartIncremental: the preparation's status, incremental kept without a run",
       [](std::int32_t h) { Sized(h, 64, 64); },
       [](std::int32_t h) { return StartIncrementalCompression(h, &u1, &u2); }, -120,
       [](std::int32_t h) {
         // After the failed start the handle stays incremental. A new buffer is refused with -152,
         // and asking for a region gives -151 because none was prepared.
         EXPECT_EQ(SetImageBuffer(h, g_pixels, 192), -152);
         EXPECT_EQ(GetNextImageRect(h, &u1, &u2, &u3, &u4), -151);
         // The failed preparation leaves no tracked block behind.
         EXPECT_EQ(ContextOf(h).tracker.Count(), 0);
       }},

      {"GetNextImageRect: null output", Nothing, [](std::int32_t h) { return GetNextImageRect(h, &u1, &u2, nullptr, &u4); }, -40, nullptr},
      {"GetNextImageRect: not incremental", Ready, [](std::int32_t h) { return GetNextImageRect(h, &u1, &u2, &u3, &u4); }, -150, nullptr},
      {"GetNextImageRect: no region left zeroes the outputs",
       [](std::int32_t h) {
         Ready(h);
         std::uint32_t regions = 0, bound = 0;
         ASSERT_EQ(StartIncrementalCompression(h, &regions, &bound), 0);
         // The 64 x 64 picture with the default 256 x 256 box has one region. Taking and coding it
         // leaves nothing for the call under test, which then gets -151.
         ASSERT_EQ(GetNextImageRect(h, &u1, &u2, &u3, &u4), 0);
         // Sized by the bound `StartIncrementalCompression` reported.
         std::vector<std::uint8_t> code(bound);
         ASSERT_EQ(CompressToBuffer(h, 50, code.data(), &u1), 0);
         // Preset to 7 so the check can prove the failed call wrote zero to all four outputs.
         u1 = u2 = u3 = u4 = 7;
       },
       [](std::int32_t h) { return GetNextImageRect(h, &u1, &u2, &u3, &u4); }, -151,
       [](std::int32_t) { EXPECT_EQ(u1 + u2 + u3 + u4, 0u); }},

      {"CompressToBuffer: size never set", Nothing, [](std::int32_t h) { return CompressToBuffer(h, 50, g_pixels, &u1); }, -121, nullptr},
      {"CompressToBuffer: no buffer", [](std::int32_t h) { Sized(h, 64, 64); },
       [](std::int32_t h) { return CompressToBuffer(h, 50, g_pixels, &u1); }, -190, nullptr},
      {"CompressToBuffer: buffer cleared", [](std::int32_t h) { Ready(h); ClearImageBuffer(h); },
       [](std::int32_t h) { return CompressToBuffer(h, 50, g_pixels, &u1); }, -190, nullptr},
      {"CompressToBuffer: null image", [](std::int32_t h) { Ready(h); SetImageBuffer(h, nullptr, 192); },
       [](std::int32_t h) { return CompressToBuffer(h, 50, g_pixels, &u1); }, -190, nullptr},
      {"CompressToBuffer: null output", Ready, [](std::int32_t h) { return CompressToBuffer(h, 50, nullptr, &u1); }, -190, nullptr},
      {"CompressToBuffer: null size", Ready, [](std::int32_t h) { return CompressToBuffer(h, 50, g_pixels, nullptr); }, -190, nullptr},
      {"CompressToBuffer: quality 0", Ready, [](std::int32_t h) { return CompressToBuffer(h, 0, g_pixels, &u1); }, -161, nullptr},
      {"CompressToBuffer: quality 101", Ready, [](std::int32_t h) { return CompressToBuffer(h, 101, g_pixels, &u1); }, -161, nullptr},
      {"CompressToBuffer: stride below 3 x width", [](std::int32_t h) { Ready(h); SetImageBuffer(h, g_pixels, 191); },
       [](std::int32_t h) { return CompressToBuffer(h, 50, g_pixels, &u1); }, -121, nullptr},
      {"CompressToBuffer: the one-channel layout reaches the driver, which refuses it with size 0",
       [](std::int32_t h) {
         Ready(h);
         // `SetInputFormat` accepts this layout; the driver refuses it later, which is what this
         // row shows.
         SetInputFormat(h, 100, 4, 4, 4, 0);
         // Preset so the check sees the failed run write size 0.
         u1 = 123;
       },
       [](std::int32_t h) { return CompressToBuffer(h, 50, g_pixels, &u1); }, -120,
       [](std::int32_t h) {
         EXPECT_EQ(u1, 0u);
         // Quality 50 was stored before the driver refused the layout.
         EXPECT_EQ(ContextOf(h).quality, 50);
         EXPECT_EQ(ContextOf(h).tracker.Count(), 0);
       }},

      {"EndIncremental: null output", Nothing, [](std::int32_t h) { return EndIncrementalCompression(h, nullptr, g_streams, &u1); }, -190, nullptr},
      {"EndIncremental: null region streams", Nothing, [](std::int32_t h) { return EndIncrementalCompression(h, g_pixels, nullptr, &u1); }, -190, nullptr},
      {"EndIncremental: null size", Nothing, [](std::int32_t h) { return EndIncrementalCompression(h, g_pixels, g_streams, nullptr); }, -190, nullptr},
      {"EndIncremental: not incremental, size 0", [](std::int32_t) { u1 = 5; },
       [](std::int32_t h) { return EndIncrementalCompression(h, g_pixels, g_streams, &u1); }, -150,
       [](std::int32_t) { EXPECT_EQ(u1, 0u); }},

      {"SetInputFormat: row order 2", Nothing, [](std::int32_t h) { return SetInputFormat(h, 3, 2, 1, 4, 2); }, -120, nullptr},
      {"SetInputFormat: unknown tuple", Nothing, [](std::int32_t h) { return SetInputFormat(h, 3, 2, 1, 5, 0); }, -120, nullptr},
      {"SetInputFormat: bottom-up three-byte pixels", Nothing, [](std::int32_t h) { return SetInputFormat(h, 3, 2, 1, 4, 1); }, 0,
       [](std::int32_t h) {
         // Row order 1 is accepted and read back unchanged; row order 2 was refused above.
         EXPECT_EQ(GetInputFormat(h, &i1, &i2, &i3, &i4, &i5), 0);
         EXPECT_EQ(std::vector<std::int32_t>({i1, i2, i3, i4, i5}), std::vector<std::int32_t>({3, 2, 1, 4, 1}));
       }},
      {"SetInputFormat: the one-channel layout is kept", Nothing, [](std::int32_t h) { return SetInputFormat(h, 100, 4, 4, 4, 0); }, 0,
       [](std::int32_t h) {
         EXPECT_EQ(GetInputFormat(h, &i1, &i2, &i3, &i4, &i5), 0);
         EXPECT_EQ(std::vector<std::int32_t>({i1, i2, i3, i4, i5}), std::vector<std::int32_t>({100, 4, 4, 4, 0}));
       }},
      {"GetInputFormat: null output", Nothing, [](std::int32_t h) { return GetInputFormat(h, &i1, &i2, &i3, nullptr, &i5); }, -40, nullptr},
      {"GetInputFormat: none set leaves the outputs", [](std::int32_t) { i1 = 9; },
       [](std::int32_t h) { return GetInputFormat(h, &i1, &i2, &i3, &i4, &i5); }, -120,
       [](std::int32_t) { EXPECT_EQ(i1, 9); }},

      {"SetImageResolution: width 0 stores nothing", Nothing, [](std::int32_t h) { return SetImageResolution(h, 0, 480, 0, 0, 117, 0); }, -121,
       [](std::int32_t h) { ExpectResolution(h, -121, 0, 0, 0, 0, 0, 0); }},
      {"SetImageResolution: height 0", Nothing, [](std::int32_t h) { return SetImageResolution(h, 640, 0, 0, 0, 117, 0); }, -121, nullptr},
      {"SetImageResolution: width above 65,504", Nothing, [](std::int32_t h) { return SetImageResolution(h, 65505, 1, 0, 0, 117, 0); }, -121,
       [](std::int32_t h) { ExpectResolution(h, -121, 0, 0, 0, 0, 0, 0); }},
      {"SetImageResolution: height above 65,504", Nothing, [](std::int32_t h) { return SetImageResolution(h, 1, 65505, 0, 0, 117, 0); }, -121, nullptr},
      {"SetImageResolution: 18 x padded area reaches 2^32", Nothing, [](std::int32_t h) { return SetImageResolution(h, 65504, 3617, 0, 0, 117, 0); }, -121, nullptr},
      {"SetImageResolution: 18 x padded area just below 2^32", Nothing, [](std::int32_t h) { return SetImageResolution(h, 65504, 3616, 0, 0, 117, 0); }, 0,
       [](std::int32_t h) {
         std::uint32_t bytes = 0;
         // The largest height accepted at the widest width still gives a bound that fits 32 bits:
         // 65504 x 3648 = 238,958,592 padded pixels, times 9/4 = 537,656,832 bytes before header
         // and padding.
         EXPECT_EQ(GetMaxFIFSize(h, &bytes), 0);
         // 3,840 regions padded to 65504 x 3648 (the last row of 32 takes 64): 2.25 bytes a
         // padded pixel, a header of 83 + 20 x 3,841 bytes and 5 x 3,841 of padding.
         EXPECT_EQ(bytes, 537656832u + 83 + 20 * 3841 + 5 * 3841);
       }},
      {"SetImageResolution: outX 0 takes the defaults", Nothing, [](std::int32_t h) { return SetImageResolution(h, 640, 480, 0, 0, 7, 3); }, 0,
       [](std::int32_t h) { ExpectResolution(h, 0, 640, 480, 640, 480, 117, 0); }},
      {"SetImageResolution: aspect off by 7 of 300 keeps the new size only", Nothing,
       [](std::int32_t h) { return SetImageResolution(h, 640, 480, 300, 230, 7, 3); }, -122,
       [](std::int32_t h) { ExpectResolution(h, -121, 640, 480, 0, 0, 0, 0); }},
      {"SetImageResolution: aspect exact", Nothing, [](std::int32_t h) { return SetImageResolution(h, 640, 480, 300, 225, 7, 3); }, 0,
       [](std::int32_t h) { ExpectResolution(h, 0, 640, 480, 300, 225, 7, 3); }},
      {"GetImageResolution: null output", Nothing, [](std::int32_t h) { return GetImageResolution(h, &u1, &u1, &u1, &u1, nullptr, &i1); }, -40, nullptr},

      {"SetFIFFormat: any non-zero is 1", Nothing, [](std::int32_t h) { return SetFIFFormat(h, 5); }, 0,
       [](std::int32_t h) {
         EXPECT_EQ(GetFIFFormat(h, &i1), 0);
         // 5 reads back as 1: the format is stored as a flag.
         EXPECT_EQ(i1, 1);
       }},
      {"GetFIFFormat: null output", Nothing, [](std::int32_t h) { return GetFIFFormat(h, nullptr); }, -40, nullptr},

      {"SetFIFColorTable: 257 entries", Nothing, [](std::int32_t h) { return SetFIFColorTable(h, 257, g_pixels); }, -123, nullptr},
      {"SetFIFColorTable: the table is copied",
       [](std::int32_t) {
         // 768 bytes are 256 entries of 3 bytes. The pattern `i * 7` wraps modulo 256, so
         // neighbouring entries differ.
         for (int i = 0; i < 768; ++i) g_pixels[i] = static_cast<std::uint8_t>(i * 7);
       },
       [](std::int32_t h) { return SetFIFColorTable(h, 256, g_pixels); }, 0,
       [](std::int32_t h) {
         std::vector<std::uint8_t> expected(g_pixels, g_pixels + 768);
         // Clearing the caller's bytes after the call proves the context compares equal to a copy
         // of its own, not to the caller's memory.
         std::memset(g_pixels, 0, 768);  // the caller reuses its table
         const CompressorContext& c = ContextOf(h);
         EXPECT_EQ(c.colourCount, 256u);
         EXPECT_EQ(c.hasColourTable, 1u);
         EXPECT_TRUE(std::equal(expected.begin(), expected.end(), c.colourTable));
       }},
      {"SetFIFColorTable: null means no table", Nothing, [](std::int32_t h) { return SetFIFColorTable(h, 4, nullptr); }, 0,
       [](std::int32_t h) { EXPECT_EQ(ContextOf(h).hasColourTable, 0u); }},

      {"GetMaxFIFSize: null output", Nothing, [](std::int32_t h) { return GetMaxFIFSize(h, nullptr); }, -40, nullptr},
      {"GetMaxFIFSize: size never set", Nothing, [](std::int32_t h) { return GetMaxFIFSize(h, &u1); }, -121, nullptr},
      {"GetMaxFIFSize: 100 x 75 is coded as 128 x 96: 2.25 bytes each, a 123-byte header and 10 of padding",
       [](std::int32_t h) { Sized(h, 100, 75); }, [](std::int32_t h) { return GetMaxFIFSize(h, &u1); }, 0,
       [](std::int32_t) { EXPECT_EQ(u1, 27648u + 123 + 10); }},
      {"GetMaxFIFSize: the interface's formula where it is the larger (512 x 512 x 2.25 + 1080)",
       [](std::int32_t h) { Sized(h, 512, 512); }, [](std::int32_t h) { return GetMaxFIFSize(h, &u1); }, 0,
       [](std::int32_t) { EXPECT_EQ(u1, 512u * 512 * 18 / 8 + 1080); }},

      {"SetCompressCallback: null is no progress", Nothing, [](std::int32_t h) { return SetCompressCallback(h, nullptr); }, 0, nullptr},

      {"SetSearchBoxDimensions: height 63", Nothing, [](std::int32_t h) { return SetSearchBoxDimensions(h, 64, 63); }, -170, nullptr},
      {"SetSearchBoxDimensions: width 63", Nothing, [](std::int32_t h) { return SetSearchBoxDimensions(h, 63, 64); }, -170, nullptr},
      {"SetSearchBoxDimensions: width above 65,504", Nothing, [](std::int32_t h) { return SetSearchBoxDimensions(h, 65505, 64); }, -170, nullptr},
      {"SetSearchBoxDimensions: height above 65,504", Nothing, [](std::int32_t h) { return SetSearchBoxDimensions(h, 64, 65505); }, -170,
       [](std::int32_t h) {
         EXPECT_EQ(GetSearchBoxDimensions(h, &u1, &u2), 0);
         // A refused set leaves the 256 x 256 default in place.
         EXPECT_EQ(u1, 256u);  // unchanged default
         EXPECT_EQ(u2, 256u);
       }},
      {"SetSearchBoxDimensions: 64 x 64", Nothing, [](std::int32_t h) { return SetSearchBoxDimensions(h, 64, 64); }, 0,
       [](std::int32_t h) {
         EXPECT_EQ(GetSearchBoxDimensions(h, &u1, &u2), 0);
         EXPECT_EQ(u1, 64u);
         EXPECT_EQ(u2, 64u);
       }},
      {"SetSearchBoxDimensions: 65,504 x 65,504", Nothing, [](std::int32_t h) { return SetSearchBoxDimensions(h, 65504, 65504); }, 0, nullptr},
      {"GetSearchBoxDimensions: null output", Nothing, [](std::int32_t h) { return GetSearchBoxDimensions(h, &u1, nullptr); }, -40, nullptr},

      {"SetCompressionSpeed: 0", Nothing, [](std::int32_t h) { return SetCompressionSpeed(h, 0); }, -160, nullptr},
      {"SetCompressionSpeed: 101", Nothing, [](std::int32_t h) { return SetCompressionSpeed(h, 101); }, -160, nullptr},
      {"SetCompressionSpeed: 100", Nothing, [](std::int32_t h) { return SetCompressionSpeed(h, 100); }, 0,
       [](std::int32_t h) {
         EXPECT_EQ(GetCompressionSpeed(h, &i1), 0);
         EXPECT_EQ(i1, 100);
       }},
      {"GetCompressionSpeed: null output", Nothing, [](std::int32_t h) { return GetCompressionSpeed(h, nullptr); }, -40, nullptr},

      {"GetCompVersion: null major", Nothing, [](std::int32_t) { return GetCompVersion(nullptr, &i1); }, -40, nullptr},
      {"GetCompVersion: null minor", Nothing, [](std::int32_t) { return GetCompVersion(&i1, nullptr); }, -40, nullptr},
      {"GetCompVersion: 6.1", Nothing, [](std::int32_t) { return GetCompVersion(&i1, &i2); }, 0,
       [](std::int32_t) {
         EXPECT_EQ(i1, 6);
         EXPECT_EQ(i2, 1);
       }},

      {"SetImageBuffer: size never set", Nothing, [](std::int32_t h) { return SetImageBuffer(h, g_pixels, 192); }, -121, nullptr},

      {"GetFIFSizeEstimate: null output", Nothing, [](std::int32_t h) { return GetFIFSizeEstimate(h, 50, 1, nullptr); }, -40, nullptr},
      {"GetFIFSizeEstimate: size never set", Nothing, [](std::int32_t h) { return GetFIFSizeEstimate(h, 50, 1, &u1); }, -121, nullptr},
      {"GetFIFSizeEstimate: quality 0", [](std::int32_t h) { Sized(h, 64, 64); }, [](std::int32_t h) { return GetFIFSizeEstimate(h, 0, 1, &u1); }, -161, nullptr},
      {"GetFIFSizeEstimate: quality 101", [](std::int32_t h) { Sized(h, 64, 64); }, [](std::int32_t h) { return GetFIFSizeEstimate(h, 101, 1, &u1); }, -161, nullptr},
      {"GetFIFSizeEstimate: speed 0", [](std::int32_t h) { Sized(h, 64, 64); }, [](std::int32_t h) { return GetFIFSizeEstimate(h, 50, 0, &u1); }, -160, nullptr},
      {"GetFIFSizeEstimate: speed 101", [](std::int32_t h) { Sized(h, 64, 64); }, [](std::int32_t h) { return GetFIFSizeEstimate(h, 50, 101, &u1); }, -160, nullptr},
  };
  // Every row runs in the same steps: open, setup, call, check. The `Handles` goes out of scope at
  // the end of each pass, so the next row's open reuses the freed slot.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Handles handles;
    const std::int32_t h = handles.Open();
    row.setup(h);
    EXPECT_EQ(row.call(h), row.expected);
    if (row.check) row.check(h);
  }
}

TEST(CompressorExports, SizeEstimateKeepsTwoSignificantDigits) {
  struct Case {
    std::uint32_t w, h;
    std::int32_t quality;
    std::uint32_t bytes;
  };
  // The estimate keeps two significant digits and cuts the rest rather than rounding up. 21,500
  // becomes 21,000, not 22,000, and 3,437 becomes 3,400.
  const Case cases[] = {
      {512, 512, 50, 21000},  // t = 5375, n = 21,500
      {256, 256, 90, 25000},  // t = 25,906 on the curve from quality 80
      {64, 64, 100, 3400},    // t = 55,000, n = 3,437
      {100, 100, 50, 820},    // n = 820: three digits, two kept
      {10, 10, 50, 8},        // n below 10 is kept whole
  };
  for (const Case& c : cases) {
    Handles handles;
    EXPECT_EQ(Estimate(handles.Open(), c.w, c.h, c.quality), c.bytes) << c.w << " x " << c.h << " at " << c.quality;
  }
}

TEST(CompressorExports, ResetKeepsSizeResolutionColourTableAndPasses) {
  Handles handles;
  const std::int32_t h = handles.Open();
  const std::uint8_t table[6] = {1, 2, 3, 4, 5, 6};
  // Sets every setting to a value that differs from its default, so each one the reset changes
  // shows up.
  ASSERT_EQ(SetImageResolution(h, 640, 480, 6400, 4800, 105, -2), 0);
  ASSERT_EQ(SetFIFColorTable(h, 2, table), 0);
  ASSERT_EQ(SetCompressionSpeed(h, 40), 0);
  ASSERT_EQ(SetSearchBoxDimensions(h, 128, 96), 0);
  ASSERT_EQ(SetCompressCallback(h, [](std::int32_t, std::int32_t) -> std::int16_t { return 0; }), 0);
  ASSERT_EQ(SetInputFormat(h, 3, 2, 1, 4, 1), 0);
  ASSERT_EQ(SetFIFFormat(h, 1), 0);
  ASSERT_EQ(SetImageBuffer(h, g_pixels, 2000), 0);
  CompressorContext& c = ContextOf(h);
  // Measured before the planted block, so equality after the reset proves the reset freed it.
  const std::int64_t live = allocation_control::Live();
  ASSERT_NE(c.tracker.TrackedAlloc(100), nullptr);  // left over from an abandoned run

  ASSERT_EQ(ResetCompressor(h), 0);
  // The resolution values survive, but the getter reports -121: the reset cleared the flag that
  // the size was set.
  ExpectResolution(h, -121, 640, 480, 6400, 4800, 105, -2);  // kept, but no longer set
  EXPECT_EQ(c.colourCount, 2u);
  EXPECT_EQ(c.hasColourTable, 1u);
  EXPECT_EQ(c.colourTable[5], 6);
  // Passes were never set by this test; they read 2 after the reset.
  EXPECT_EQ(c.passes, 2);
  EXPECT_EQ(GetCompressionSpeed(h, &i1), 0);
  // Speed, search box, input format, stream format, callback and buffer all return to their
  // defaults or unset states.
  EXPECT_EQ(i1, 1);
  EXPECT_EQ(GetSearchBoxDimensions(h, &u1, &u2), 0);
  EXPECT_EQ(u1, 256u);
  EXPECT_EQ(u2, 256u);
  EXPECT_EQ(GetInputFormat(h, &i1, &i2, &i3, &i4, &i5), -120);
  EXPECT_EQ(GetFIFFormat(h, &i1), 0);
  EXPECT_EQ(i1, 0);
  EXPECT_EQ(c.progressFunction, nullptr);
  EXPECT_EQ(c.imageBuffer, nullptr);
  EXPECT_EQ(c.stride, 0u);
  EXPECT_EQ(c.bufferSet, 0u);
  EXPECT_EQ(c.incremental, 0u);
  EXPECT_EQ(c.tracker.Count(), 0);
  EXPECT_EQ(allocation_control::Live(), live);
}

// Calls made from inside a run, by the run's own progress function.
struct Reentry {
  std::int32_t handle = 0, neighbour = 0;
  std::vector<std::pair<const char*, std::int32_t>> results;
  std::int32_t speedSeen = 0;
};
// The progress function gets only the handle and one more integer, with no user pointer. Its state
// must reach it through this global.
Reentry* g_reentry = nullptr;

std::int16_t FXENC_CALL CallBackIntoTheHandle(std::int32_t handle, std::int32_t) {
  Reentry& r = *g_reentry;
  EXPECT_EQ(handle, r.handle);
  // Later reports return 0 without calling anything, so the results hold exactly one round of
  // calls and the run goes on.
  if (!r.results.empty()) return 0;  // the calls of the first report are enough
  std::uint32_t a, b, c, d;
  // Trying the speed change first makes `speedSeen` meaningful. Had the change got through, the
  // read below would give 5, not 3. If `CloseCompressor` had succeeded, every later call would
  // have failed with -101 instead.
  r.results.push_back({"SetCompressionSpeed", SetCompressionSpeed(handle, 5)});
  r.results.push_back({"ResetCompressor", ResetCompressor(handle)});
  r.results.push_back({"CloseCompressor", CloseCompressor(handle)});
  r.results.push_back({"CompressToBuffer", CompressToBuffer(handle, 50, g_pixels, &a)});
  r.results.push_back({"GetNextImageRect", GetNextImageRect(handle, &a, &b, &c, &d)});
  r.results.push_back({"SetImageBuffer", SetImageBuffer(handle, g_pixels, 192)});
  r.results.push_back({"ClearImageBuffer", ClearImageBuffer(handle)});
  r.results.push_back({"GetCompressionSpeed", GetCompressionSpeed(handle, &r.speedSeen)});
  r.results.push_back({"GetMaxFIFSize", GetMaxFIFSize(handle, &a)});
  // A different handle is not part of the run, so its change must succeed.
  r.results.push_back({"another handle's SetCompressionSpeed", SetCompressionSpeed(r.neighbour, 7)});
  return 0;
}

TEST(CompressorExports, ARunRefusesChangesFromItsOwnProgressFunction) {
  Handles handles;
  Reentry reentry;
  g_reentry = &reentry;
  reentry.handle = handles.Open();
  reentry.neighbour = handles.Open();
  Ready(reentry.handle);
  ASSERT_EQ(SetCompressionSpeed(reentry.handle, 3), 0);
  ASSERT_EQ(SetCompressCallback(reentry.handle, CallBackIntoTheHandle), 0);
  std::uint32_t bound = 0, size = 99;
  // The output buffer is sized by the maximum bound, so the run cannot overflow it.
  ASSERT_EQ(GetMaxFIFSize(reentry.handle, &bound), 0);
  std::vector<std::uint8_t> out(bound);
  // The run completes with status 0 despite the refused calls made from inside it.
  EXPECT_EQ(CompressToBuffer(reentry.handle, 50, out.data(), &size), 0);
  EXPECT_GT(size, 0u);
  const std::vector<std::pair<const char*, std::int32_t>> expected = {
      {"SetCompressionSpeed", -153}, {"ResetCompressor", -153},  {"CloseCompressor", -153},
      {"CompressToBuffer", -153},    {"GetNextImageRect", -153}, {"SetImageBuffer", -153},
      {"ClearImageBuffer", -153},    {"GetCompressionSpeed", 0}, {"GetMaxFIFSize", 0},
      {"another handle's SetCompressionSpeed", 0},
  };
  ASSERT_EQ(reentry.results.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_STREQ(reentry.results[i].first, expected[i].first);
    EXPECT_EQ(reentry.results[i].second, expected[i].second) << expected[i].first;
  }
  // The query inside the run saw speed 3, so the refused `SetCompressionSpeed(5)` changed nothing.
  EXPECT_EQ(reentry.speedSeen, 3);
  EXPECT_EQ(ContextOf(reentry.neighbour).speed, 7);
  // Once the run is over the handle takes changes again.
  EXPECT_EQ(SetCompressionSpeed(reentry.handle, 5), 0);
  // The run flag is cleared once `CompressToBuffer` returns, which is why the speed change just
  // above succeeds.
  EXPECT_EQ(ContextOf(reentry.handle).runActive, false);
  g_reentry = nullptr;
}

// A non-zero return from the progress function stops the run; `CompressToBuffer` then returns -2.
std::int16_t FXENC_CALL Cancel(std::int32_t, std::int32_t) { return 1; }

TEST(CompressorExports, ACancelledRunReleasesEveryBlockAndReportsSizeZero) {
  Handles handles;
  const std::int32_t h = handles.Open();
  Ready(h);
  ASSERT_EQ(SetCompressCallback(h, Cancel), 0);
  CompressorContext& c = ContextOf(h);
  const std::int64_t live = allocation_control::Live();
  // Five blocks sit in the tracker before the run. The cancel must free them along with anything
  // the run allocated.
  for (int i = 0; i < 5; ++i) ASSERT_NE(c.tracker.TrackedAlloc(64), nullptr);  // blocks a run holds
  // Preset to 99 so the zeroed size on cancel shows.
  std::uint32_t size = 99;
  EXPECT_EQ(CompressToBuffer(h, 50, g_pixels, &size), -2);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(c.tracker.Count(), 0);
  // The live allocation count returns to its value from before the five blocks, so every one was
  // freed.
  EXPECT_EQ(allocation_control::Live(), live);
}

}  // namespace
}  // namespace ov::fxenc
