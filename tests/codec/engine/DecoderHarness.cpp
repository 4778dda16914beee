/*
 * Builds the shared test files on first use, keeps each one's written bytes, and swaps a recording
 * step machine into a decoder's context. The accessors hold the files in function-local statics,
 * so their addresses stay fixed for the whole program, which is what lets Written key its cache by
 * address.
 */
#include "tests/codec/engine/DecoderHarness.h"

#include <map>
#include <new>

namespace ov::testing {
namespace {

// Bytes run first, first + 7, first + 14 and so on, wrapping at 256: Chunk(k, 3, 1) holds 1, 8,
// 15.
TestChunk Chunk(std::uint32_t key, std::size_t n, std::uint8_t first) {
  TestChunk chunk;
  chunk.key = key;
  for (std::size_t i = 0; i < n; ++i) chunk.bytes.push_back(static_cast<std::uint8_t>(first + 7 * i));
  return chunk;
}

TestFile MakeGray() {
  TestFile file = OneImageFile(ModelGray8, 40, 30, 0, 3);
  file.images[0].chunks.push_back(Chunk(0x49434350, 37, 5));   // 'ICCP'
  file.chunks.push_back(Chunk(0x6F763223, 20, 9));             // 'ov2#'
  file.chunks.push_back(Chunk(0x656D7074, 0, 0));              // 'empt'
  file.progressTable = true;
  return file;
}

TestFile MakeRgbTiles() {
  TestFile file = OneImageFile(ModelRgb, 70, 50, 2, 4);
  // Two extra-channel payloads of 5 and 11 bytes; the second wraps past 249 to 0, 7, 14.
  file.images[0].extraData = {Chunk(0, 5, 100).bytes, Chunk(0, 11, 200).bytes};
  file.images[0].chunks.push_back(Chunk(0x38424D20, 3, 1));  // '8BM '
  file.tileSide = 32;
  file.progressTable = true;
  return file;
}

TestFile MakeIndexed() {
  TestFile file;
  file.images.push_back(MakeTestImage(ModelIndexed, 20, 12, 0, 5, 16));
  file.images[0].paletteIndex = 1;
  file.palettes.push_back(MakeTestPalette(200, 1));
  file.palettes.push_back(MakeTestPalette(16, 2));
  file.palettes[1].transparent = 3;
  return file;
}

TestFile MakeSequence() {
  TestFile file;
  file.sequence = true;
  file.sequenceValue = 77;
  file.images.push_back(MakeTestImage(ModelRgb, 24, 20, 0, 6));
  TestImage second = MakeTestImage(ModelRgb, 5, 4, 0, 7);
  // Arguments run top, left, bottom, right: a 5 x 4 rectangle at x 10, y 3 within the frame.
  second.rect = Rect(3, 10, 7, 15);
  second.perImageValue = 11;
  TestImage third = MakeTestImage(ModelRgb, 2, 2, 0, 8);
  third.rect = Rect(17, 0, 19, 2);
  third.perImageValue = 12;
  file.images.push_back(second);
  file.images.push_back(third);
  return file;
}

}  // namespace

const WrittenFile& Written(const TestFile& file) {
  // The cache is never cleared and is keyed by address, so a short-lived TestFile must not be
  // passed; a failed write is cached too.
  static std::map<const TestFile*, WrittenFile> cache;
  auto found = cache.find(&file);
  if (found == cache.end()) {
    WrittenFile written;
    EXPECT_EQ(WriteTestFile(file, &written), 0);
    found = cache.emplace(&file, std::move(written)).first;
  }
  return found->second;
}

const TestFile& GrayFile() {
  static const TestFile file = MakeGray();
  return file;
}
const TestFile& RgbTilesFile() {
  static const TestFile file = MakeRgbTiles();
  return file;
}
const TestFile& IndexedFile() {
  static const TestFile file = MakeIndexed();
  return file;
}
const TestFile& SequenceFile() {
  static const TestFile file = MakeSequence();
  return file;
}

RecordingSteps* InstallRecorder(const Decoder& decoder) {
  DecodeContext* context = decoder.Context();
  auto* recorder = new (std::nothrow) RecordingSteps();
  if (context == nullptr || recorder == nullptr) return nullptr;
  // The context owns its steps, so the old ones are deleted before the swap.
  delete context->steps;
  context->steps = recorder;
  if (context->hasInput) recorder->AttachFile(&context->file);
  return recorder;
}

}  // namespace ov::testing
