// Every function of the decoder interface against handles that lead to no open decoder,
// null blocks and wrong block sizes, in the order the interface checks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <set>
#include <thread>
#include <vector>

#include "codec/engine/EncodeContext.h"
#include "codec/engine/EncoderInterface.h"
#include "tests/codec/engine/DecoderHarness.h"

namespace ov::testing {
namespace {

// One entry in the tables the tests walk. takesBlock is false for calls given only a handle, whose
// run ignores nullBlock and sizeDelta. sizeChecked says whether a wrong size field must be
// answered with kCodecBadSize or merely must not be.
struct Call {
  const char* name;
  bool takesBlock;
  bool sizeChecked;
  // Runs the function on the handle with a plausible block (null when asked), whose size
  // field is off by sizeDelta.
  std::function<std::int32_t(std::int32_t handle, bool nullBlock, std::int32_t sizeDelta)> run;
};

// Wraps a block-taking function as a Call with takesBlock set. Each run builds a fresh block with
// NewBlock, lets fill point it at test storage, then shifts its size field, so no two calls share
// a block.
template <class Block, class Fill, class Function>
Call BlockCall(const char* name, bool checked, Fill fill, Function function) {
  return Call{name, true, checked, [fill, function](std::int32_t h, bool nullBlock, std::int32_t delta) {
                Block block = NewBlock<Block>();
                fill(block);
                block.size += delta;
                // The block lives on this lambda's frame, so its address is valid only for the
                // length of the call. With nullBlock it is still built and filled, but it is not
                // passed.
                return function(h, nullBlock ? nullptr : &block);
              }};
}

// The fixed bad handles, then 64 drawn from seed, none of them one of the live handles.
std::vector<std::int32_t> BadHandles(std::vector<std::int32_t> bad, std::uint32_t seed,
                                     std::initializer_list<std::int32_t> live) {
  // Values come from a linear congruential step on an unsigned 32-bit state, which wraps, so a
  // given seed always yields the same 64 values and a failure names a handle that reproduces.
  std::uint32_t state = seed;
  for (int i = 0; i < 64; ++i) {
    state = state * 1664525u + 1013904223u;
    // Values with the top bit set become negative handles, so both halves of the signed range are
    // tried.
    const std::int32_t h = static_cast<std::int32_t>(state);
    // Only drawn values are screened. The fixed list is returned as given, so a fixed entry may
    // also be live, as decoder.handle is in the encoder test. A draw that matches a live handle
    // just leaves fewer than 64 drawn values.
    if (std::find(live.begin(), live.end(), h) == live.end()) bad.push_back(h);
  }
  return bad;
}

// For each call and each bad handle, a call with a well-formed block must answer kCodecBadHandle.
// A block-taking call must give the same answer with a null block, which on a live handle would
// give kCodecNullPointer instead.
void ExpectEveryCallRefuses(const std::vector<Call>& calls, const std::vector<std::int32_t>& bad) {
  for (const Call& call : calls) {
    for (std::int32_t h : bad) {
      EXPECT_EQ(call.run(h, false, 0), kCodecBadHandle) << call.name << " handle " << h;
      // The handle is checked before the block.
      if (call.takesBlock) {
        EXPECT_EQ(call.run(h, true, 0), kCodecBadHandle) << call.name << " handle " << h;
      }
    }
  }
}

// Each call that takes a block, on a fresh Live context: a null block, then sizes off by
// -1, 1, -largeBlock and 100, refused only where the size is checked.
template <class Live>
void ExpectNullAndSizeChecks(const std::vector<Call>& calls, std::int32_t largeBlock) {
  for (const Call& call : calls) {
    if (!call.takesBlock) continue;
    // A new context per call, closed by its destructor, so what one call does to the state cannot
    // change the answer the next call gets.
    Live live;
    // A live handle gets past the handle check, so a null block must now be reported as a null
    // pointer.
    EXPECT_EQ(call.run(live.handle, true, 0), kCodecNullPointer) << call.name;
    // Small shifts either way, a subtraction of the byte size passed as largeBlock, and a large
    // positive shift.
    for (std::int32_t delta : {-1, 1, -largeBlock, 100}) {
      const std::int32_t result = call.run(live.handle, false, delta);
      if (call.sizeChecked) {
        EXPECT_EQ(result, kCodecBadSize) << call.name << " " << delta;
      } else {
        // A call without a size check may return any other code, as long as kCodecBadSize is not
        // it.
        EXPECT_NE(result, kCodecBadSize) << call.name << " " << delta;
      }
    }
  }
}

// Four threads each run cycle 200 times; cycle counts what went wrong in its failures.
template <class Cycle>
void ExpectNoFailuresFromFourThreads(Cycle cycle) {
  std::vector<std::thread> threads;
  // One counter per thread, each written only by its own thread, so the counters need no lock;
  // they are read only after every join.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread takes its own copy of cycle and binds failures by reference. The vector is never
    // resized while threads run, so the element references stay valid.
    threads.emplace_back([t, &failures, cycle] {
      for (int i = 0; i < 200; ++i) cycle(failures[t]);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

// The decoder functions as Calls, five of them with checked sizes and two taking only a handle.
// Every buffer is static because the lambdas run after this returns and the blocks keep pointers
// to them. Every plane pointer shares the one 1024-byte sink.
std::vector<Call> DecoderCalls() {
  // 64 bytes of input, of which only the first eight are set; the rest are zero.
  static std::uint8_t bytes[64] = {'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0A};
  static std::uint8_t sink[1024];
  static void* planes[4] = {sink, sink, sink, sink};
  static std::int32_t strides[4] = {16, 16, 16, 16};
  static std::uint32_t entries[24];
  // Leaves a block as NewBlock made it.
  auto none = [](auto&) {};
  return {
      Call{"VXLGCloseDecoder", false, false, [](std::int32_t h, bool, std::int32_t) { return VXLGCloseDecoder(h); }},
      Call{"VXLGEndDecode", false, false, [](std::int32_t h, bool, std::int32_t) { return VXLGEndDecode(h); }},
      BlockCall<VXLGInputParams>("VXLGSetDecoderInput", true,
                                 [](VXLGInputParams& p) {
                                   p.data = bytes;
                                   p.byteCount = sizeof bytes;
                                 },
                                 VXLGSetDecoderInput),
      BlockCall<VXLGFileInfo>("VXLGGetFileInfo", true, none, VXLGGetFileInfo),
      BlockCall<VXLGImageInfo>("VXLGGetImageInfo", true, none, VXLGGetImageInfo),
      BlockCall<VXLGPaletteInfo>("VXLGGetPaletteSize", false, none, VXLGGetPaletteSize),
      BlockCall<VXLGPaletteData>("VXLGGetPalette", false, [](VXLGPaletteData& p) { p.destination = sink; },
                                 VXLGGetPalette),
      BlockCall<VXLGChannelData>("VXLGGetChannelDataSizes", false, [](VXLGChannelData& p) { p.entries = entries; },
                                 VXLGGetChannelDataSizes),
      BlockCall<VXLGChannelData>("VXLGGetChannelData", false, [](VXLGChannelData& p) { p.entries = planes; },
                                 VXLGGetChannelData),
      BlockCall<VXLGChunkInfo>("VXLGGetChunkInfo", false, [](VXLGChunkInfo& p) { p.imageIndex = -1; },
                               VXLGGetChunkInfo),
      BlockCall<VXLGChunkData>("VXLGReadChunk", false,
                               [](VXLGChunkData& p) {
                                 p.imageIndex = -1;
                                 p.destination = sink;
                               },
                               VXLGReadChunk),
      BlockCall<VXLGDecodeParams>("VXLGStartDecode", true,
                                  [](VXLGDecodeParams& p) {
                                    p.outputWidth = p.outputHeight = 8;
                                    p.pixelFormat = 0x2100;
                                  },
                                  VXLGStartDecode),
      BlockCall<VXLGDecodeStepParams>("VXLGDecodeStep", true,
                                      [](VXLGDecodeStepParams& p) {
                                        p.planes = planes;
                                        p.strides = strides;
                                      },
                                      VXLGDecodeStep),
  };
}

// A context of the encoder's kind, to hand decoder functions a live handle of the wrong kind.
struct OtherKind final : HandleObject {
  // Built with the encoder's tag, so the object is live but of the kind decoder functions must
  // refuse.
  OtherKind() : HandleObject(kEncoderTag) {}
};

struct OtherKindHandle {
  // context is declared before handle, so it is set first and RegisterHandle sees the new object.
  // Reordering the fields would register an unset pointer.
  OtherKindHandle() : context(new (std::nothrow) OtherKind()), handle(RegisterHandle(context)) {}
  // Retires the handle under the encoder tag and deletes what that returns.
  ~OtherKindHandle() { delete RetireHandle(handle, kEncoderTag); }
  OtherKind* context;
  std::int32_t handle;
};

// Opens a decoder and closes it at once, returning a handle that was valid and no longer is.
std::int32_t ClosedHandle() {
  std::int32_t h = 0;
  EXPECT_EQ(VXLGOpenDecoder(&h), kCodecOk);
  EXPECT_EQ(VXLGCloseDecoder(h), kCodecOk);
  return h;
}

// The handle of a decoder whose table slot has since been taken by another live decoder:
// with the table full, the one slot that a close frees is the one the next open takes.
struct ReusedSlot {
  // Opens until the table refuses, so the first handle's slot is the only one its close frees. The
  // reopen must land there and still get a different handle. After that, the fillers from the
  // second onward are closed, and only live stays open.
  ReusedSlot() {
    std::vector<std::int32_t> all;
    // h is reset to 0 before each open, so a failed open cannot repeat the previous handle into
    // all.
    for (std::int32_t h = 0; VXLGOpenDecoder(&h) == kCodecOk; h = 0) all.push_back(h);
    old = all.front();
    EXPECT_EQ(VXLGCloseDecoder(old), kCodecOk);
    EXPECT_EQ(VXLGOpenDecoder(&live), kCodecOk);
    EXPECT_NE(live, old);
    for (std::size_t k = 1; k < all.size(); ++k) VXLGCloseDecoder(all[k]);
  }
  ~ReusedSlot() { VXLGCloseDecoder(live); }
  std::int32_t old = 0, live = 0;
};

// Gathers every kind of dead handle: zero, a closed one, a live one of the encoder's kind, a
// reused slot's old handle, the int32 extremes, minus one, one, and 64 drawn values, while two
// live decoders sit beside them.
TEST(HandleMisuse, EveryFunctionRefusesHandlesThatLeadToNoOpenDecoder) {
  Decoder bystander;  // a live decoder, which none of the bad handles may reach
  OtherKindHandle other;
  ReusedSlot reused;
  // The drawn handles skip both live decoder handles, so no refusal is demanded of a handle that
  // is meant to work.
  ExpectEveryCallRefuses(DecoderCalls(), BadHandles({0, ClosedHandle(), other.handle, reused.old, -1, INT32_MIN,
                                                      INT32_MAX, 1},
                                                     12345, {bystander.handle, reused.live}));
  // The live ones still work, the other kind's context is untouched.
  VXLGFileInfo info = NewBlock<VXLGFileInfo>();
  // kCodecNoInput shows the handle still resolves and the call got as far as the missing input.
  EXPECT_EQ(VXLGGetFileInfo(bystander.handle, &info), kCodecNoInput);
  EXPECT_EQ(VXLGGetFileInfo(reused.live, &info), kCodecNoInput);
  // Neither the open flag nor the tag of the encoder-kind object changed under the decoder calls.
  EXPECT_EQ(other.context->openFlag, 1);
  EXPECT_EQ(other.context->tag, kEncoderTag);
}

TEST(HandleMisuse, NullBlocksAfterTheHandleAndSizesOfCheckedBlocksOnly) {
  // Decoder blocks are shifted by the byte size of VXLGDecodeParams, passed as largeBlock.
  ExpectNullAndSizeChecks<Decoder>(DecoderCalls(), static_cast<std::int32_t>(sizeof(VXLGDecodeParams)));
  Decoder decoder;
  VXLGDecodeParams start = NewBlock<VXLGDecodeParams>();
  // An absolute size of 100, beside the relative shifts the helper applies.
  start.size = 100;
  EXPECT_EQ(VXLGStartDecode(decoder.handle, &start), kCodecBadSize);
  // Opening needs somewhere to store the handle, and a null destination is refused.
  EXPECT_EQ(VXLGOpenDecoder(nullptr), kCodecNullPointer);
}

TEST(HandleMisuse, HandlesAreNeverGivenTwiceAndAFullTableRecovers) {
  std::set<std::int32_t> seen;
  std::vector<std::int32_t> live;
  // One open beyond kMaxLiveContexts, so the table runs out within the loop however few handles
  // are already open.
  for (std::uint32_t k = 0; k < kMaxLiveContexts + 1; ++k) {
    // A sentinel that a failed open must leave as it is.
    std::int32_t h = 0x5EED;
    const std::int32_t result = VXLGOpenDecoder(&h);
    if (result != kCodecOk) {
      EXPECT_EQ(result, kCodecNoMemory);
      EXPECT_EQ(h, 0x5EED) << "no handle is stored when opening fails";
      break;
    }
    EXPECT_NE(h, 0);
    EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " given twice";
    live.push_back(h);
  }
  EXPECT_LE(live.size(), kMaxLiveContexts);
  // At least kMaxLiveContexts - 7 opens must succeed, so no more than seven handles may be held
  // elsewhere when this runs.
  EXPECT_GT(live.size(), kMaxLiveContexts - 8);  // the other tests hold a few at most
  // Freeing one slot in a full table must let the next open succeed, with a handle never given
  // before.
  ASSERT_EQ(VXLGCloseDecoder(live.back()), kCodecOk);
  const std::int32_t closed = live.back();
  live.pop_back();
  std::int32_t h = 0;
  ASSERT_EQ(VXLGOpenDecoder(&h), kCodecOk);
  EXPECT_NE(h, closed);
  EXPECT_TRUE(seen.insert(h).second);
  live.push_back(h);
  for (std::int32_t k : live) EXPECT_EQ(VXLGCloseDecoder(k), kCodecOk);
  // After every close, a second close of each handle must be refused.
  for (std::int32_t k : live) EXPECT_EQ(VXLGCloseDecoder(k), kCodecBadHandle) << "closed twice";
}

TEST(HandleMisuse, DecodersOpenAndCloseFromSeveralThreads) {
  // Each of the 800 cycles opens a decoder, resolves the handle to an open DecodeContext, closes
  // it, and requires the handle to resolve to nothing afterwards.
  ExpectNoFailuresFromFourThreads([](int& failures) {
    std::int32_t h = 0;
    if (VXLGOpenDecoder(&h) != kCodecOk) ++failures;
    DecodeContext* context = ResolveContext<DecodeContext>(h);
    if (context == nullptr || context->openFlag != 1) ++failures;
    if (VXLGCloseDecoder(h) != kCodecOk) ++failures;
    if (ResolveContext<DecodeContext>(h) != nullptr) ++failures;
  });
}

// ---- The encoder functions ----

std::vector<Call> EncoderCalls() {
  // The encoder functions as Calls, four of them with checked sizes and one taking only a handle.
  // The buffers are static for the same reason as in DecoderCalls.
  static std::uint8_t sink[1024];
  static const void* buffers[4] = {sink, sink, sink, sink};
  static std::int32_t strides[4] = {16, 16, 16, 16};
  // 20 bytes for the four-entry palette below in layout 0, which takes 4 bytes before the entries
  // and 4 per entry, as the palette tests lay it out.
  static std::uint8_t colours[4 + 4 * 4];
  static VXLGPaletteSpec palette = {4, 0, colours, -1, 0, nullptr};
  auto none = [](auto&) {};
  return {
      Call{"VXLGCloseEncoder", false, false, [](std::int32_t h, bool, std::int32_t) { return VXLGCloseEncoder(h); }},
      BlockCall<VXLGEncodeOutput>("VXLGSetEncoderOutput", true,
                                  [](VXLGEncodeOutput& p) {
                                    p.imageCount = 1;
                                    p.paletteCount = 1;
                                    p.palettes = &palette;
                                  },
                                  VXLGSetEncoderOutput),
      BlockCall<VXLGChunkWrite>("VXLGWriteChunk", false,
                                [](VXLGChunkWrite& p) {
                                  p.imageIndex = -1;
                                  p.bytes = sink;
                                  p.byteCount = 4;
                                },
                                VXLGWriteChunk),
      BlockCall<VXLGEncodeOptions>("VXLGSetEncoderOptions", true, none, VXLGSetEncoderOptions),
      BlockCall<VXLGEncodeImage>("VXLGAddImage", true,
                                 [](VXLGEncodeImage& p) {
                                   p.width = p.height = 4;
                                   p.pixelFormat = 0x210E;
                                 },
                                 VXLGAddImage),
      BlockCall<VXLGEncodeStepParams>("VXLGEncodeStep", true,
                                      [](VXLGEncodeStepParams& p) {
                                        p.buffers = buffers;
                                        p.strides = strides;
                                      },
                                      VXLGEncodeStep),
      BlockCall<VXLGEncodeResult>("VXLGFinishEncode", false, none, VXLGFinishEncode),
      BlockCall<VXLGEncodedData>("VXLGReadEncoded", false, [](VXLGEncodedData& p) { p.destination = sink; },
                                 VXLGReadEncoded),
  };
}

// A context of the decoder's kind, to hand encoder functions a live handle of the wrong kind.
struct DecoderKindHandle {
  // Opens a real decoder, so encoder functions face a live handle of the other kind.
  DecoderKindHandle() { EXPECT_EQ(VXLGOpenDecoder(&handle), kCodecOk); }
  ~DecoderKindHandle() { VXLGCloseDecoder(handle); }
  std::int32_t handle = 0;
};

// Also serves as the Live type of ExpectNullAndSizeChecks, which needs only a default constructor,
// a handle member and a closing destructor.
struct LiveEncoder {
  LiveEncoder() { EXPECT_EQ(VXLGOpenEncoder(&handle), kCodecOk); }
  ~LiveEncoder() { VXLGCloseEncoder(handle); }
  std::int32_t handle = 0;
};

TEST(HandleMisuse, EveryEncoderFunctionRefusesHandlesThatLeadToNoOpenEncoder) {
  LiveEncoder bystander;
  DecoderKindHandle decoder;
  std::int32_t closed = 0;
  ASSERT_EQ(VXLGOpenEncoder(&closed), kCodecOk);
  ASSERT_EQ(VXLGCloseEncoder(closed), kCodecOk);
  // decoder.handle is both in the bad list and screened out of the draws, so only its fixed entry
  // tests it.
  ExpectEveryCallRefuses(EncoderCalls(), BadHandles({0, closed, decoder.handle, -1, INT32_MIN, INT32_MAX, 1}, 54321,
                                                     {bystander.handle, decoder.handle}));
  // The live encoder still works; the decoder was not touched.
  VXLGEncodeOptions options{};
  options.size = sizeof options;
  // A size field of exactly the block's byte size is accepted by the surviving encoder.
  EXPECT_EQ(VXLGSetEncoderOptions(bystander.handle, &options), kCodecOk);
  VXLGFileInfo info = NewBlock<VXLGFileInfo>();
  EXPECT_EQ(VXLGGetFileInfo(decoder.handle, &info), kCodecNoInput);
  // The closed handle stays dead after all the refusals.
  EXPECT_EQ(VXLGCloseEncoder(closed), kCodecBadHandle);
}

TEST(HandleMisuse, EncoderNullBlocksAfterTheHandleAndSizesOfCheckedBlocksOnly) {
  // Encoder blocks are shifted by the byte size of VXLGEncodeImage.
  ExpectNullAndSizeChecks<LiveEncoder>(EncoderCalls(), static_cast<std::int32_t>(sizeof(VXLGEncodeImage)));
  EXPECT_EQ(VXLGOpenEncoder(nullptr), kCodecNullPointer);
}

TEST(HandleMisuse, EncodersOpenAndCloseFromSeveralThreads) {
  ExpectNoFailuresFromFourThreads([](int& failures) {
    std::int32_t h = 0;
    if (VXLGOpenEncoder(&h) != kCodecOk) ++failures;
    EncodeContext* context = ResolveContext<EncodeContext>(h);
    if (context == nullptr || context->openFlag != 1) ++failures;
    // An encoder handle must not resolve as a DecodeContext, so resolution checks the kind as well
    // as the slot.
    if (ResolveContext<DecodeContext>(h) != nullptr) ++failures;
    if (VXLGCloseEncoder(h) != kCodecOk) ++failures;
    if (ResolveContext<EncodeContext>(h) != nullptr) ++failures;
  });
}

}  // namespace
}  // namespace ov::testing
