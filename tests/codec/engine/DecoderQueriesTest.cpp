// The decoder's questions about its input: input status, file and image information,
// colour tables, extra-channel data and chunks, asked of files whose content is known, and
// the signature probe. Destinations are guarded to show that each receives exactly the
// size the decoder reported for it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/codec/engine/DecoderHarness.h"

namespace ov::testing {
namespace {

// Fills each buffer, margins and interior alike, so an untouched byte can be told from a written
// one.
constexpr std::uint8_t kGuard = 0xC3;

// A buffer of n bytes between guard bytes.
struct Guarded {
  // 16 guard bytes on each side; Data starts after the first 16, and the interior starts as guards
  // too, so Contents of an unwritten buffer is n guard bytes.
  explicit Guarded(std::size_t n) : size(n), bytes(n + 32, kGuard) {}
  std::uint8_t* Data() { return bytes.data() + 16; }
  bool GuardsIntact() const {
    for (std::size_t k = 0; k < 16; ++k)
      if (bytes[k] != kGuard || bytes[16 + size + k] != kGuard) return false;
    return true;
  }
  VxlBytes Contents() const { return VxlBytes(bytes.begin() + 16, bytes.begin() + 16 + static_cast<std::ptrdiff_t>(size)); }
  std::size_t size;
  VxlBytes bytes;
};

// Bytes the layer-0 length takes after the 8-byte signature: 1 below 0x80, 2 below 0x4000, else 4;
// 300 takes 2.
std::uint32_t VarUIntBytes(std::uint32_t v) { return v < 0x80 ? 1 : v < 0x4000 ? 2 : 4; }

// Status and layer-0 length of a prefix of n bytes: nothing before the signature and the
// length are there; then 1 below layer 0, 2 below the whole file, 3 with all of it.
void ExpectPrefixStatus(Decoder& decoder, const WrittenFile& written, std::size_t n) {
  const std::size_t size = written.bytes.size();
  const std::uint32_t layer0 = written.layer0Length;
  // Left unset: Input copies the block back through out whatever the result.
  VXLGInputParams p;
  ASSERT_EQ(decoder.Input(written.bytes, n, &p), kCodecOk) << "prefix " << n;
  // The header is the signature plus the length's bytes; with layer0 = 300, prefixes of 0 to 9
  // bytes report 0 and 0.
  if (n < 8 + VarUIntBytes(layer0)) {
    EXPECT_EQ(p.status, 0) << "prefix " << n;
    EXPECT_EQ(p.layer0Length, 0u) << "prefix " << n;
  } else {
    // With layer0 < size: n = layer0 - 1 gives 1, n = layer0 gives 2 and n = size gives 3.
    EXPECT_EQ(p.status, n < layer0 ? 1 : n < size ? 2 : 3) << "prefix " << n;
    EXPECT_EQ(p.layer0Length, layer0) << "prefix " << n;
  }
}

TEST(DecoderInput, EveryPrefixReportsItsStatusAndLayer0Length) {
  for (const TestFile* file : {&GrayFile(), &RgbTilesFile(), &IndexedFile()}) {
    const WrittenFile& written = Written(*file);
    // Status 2 needs layer 0 to end before the file does.
    ASSERT_LT(written.layer0Length, written.bytes.size());
    Decoder growing;
    // Each prefix replaces the input before it on the same decoder.
    for (std::size_t n = 0; n <= written.bytes.size(); ++n) ExpectPrefixStatus(growing, written, n);
    // A shorter prefix after a longer one, on the same decoder and on fresh ones.
    for (std::size_t n : {written.bytes.size(), std::size_t{7}, std::size_t{written.layer0Length},
                          written.bytes.size() - 1, std::size_t{0}}) {
      // Lengths come out of order: whole, below the header, exactly layer 0, one short, empty; the
      // fresh decoder shows that the answer depends only on the current input.
      ExpectPrefixStatus(growing, written, n);
      Decoder fresh;
      ExpectPrefixStatus(fresh, written, n);
    }
  }
}

TEST(DecoderInput, RefusesMissingDataAndForeignFiles) {
  Decoder decoder;
  VXLGInputParams p = NewBlock<VXLGInputParams>();
  p.byteCount = 10;
  // Data is still null from NewBlock while the count is not zero.
  EXPECT_EQ(VXLGSetDecoderInput(decoder.handle, &p), kCodecNullPointer);
  // More bytes than a stream can address are refused before any is read.
  const std::uint8_t one = 'V';
  p.data = &one;
  // 2^31, one past the largest int32, with data pointing at a single byte.
  p.byteCount = 0x80000000u;
  EXPECT_EQ(VXLGSetDecoderInput(decoder.handle, &p), kCodecNoMemory);
  // A PNG signature: it is refused as corrupt, and the decoder is left with no input, as the next
  // call shows.
  const VxlBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
  EXPECT_EQ(decoder.Input(png, png.size()), kCodecCorrupt);
  VXLGFileInfo info = NewBlock<VXLGFileInfo>();
  EXPECT_EQ(VXLGGetFileInfo(decoder.handle, &info), kCodecNoInput);
  // The same decoder takes a good file afterwards.
  decoder.Open(Written(GrayFile()).bytes);
}

TEST(DecoderInput, AWrongBlockSizeWritesNothing) {
  Decoder decoder;
  const VxlBytes& bytes = Written(GrayFile()).bytes;
  // A caller's block of 12 bytes claiming so: the out fields would lie beyond it.
  VXLGInputParams p = NewBlock<VXLGInputParams>();
  // Below sizeof(VXLGInputParams); the out fields carry sentinels to show they stay unwritten.
  p.size = 12;
  p.data = bytes.data();
  p.byteCount = static_cast<std::uint32_t>(bytes.size());
  p.status = 0x1111;
  p.layer0Length = 0x2222;
  EXPECT_EQ(VXLGSetDecoderInput(decoder.handle, &p), kCodecBadSize);
  EXPECT_EQ(p.status, 0x1111);
  EXPECT_EQ(p.layer0Length, 0x2222u);
}

// Expected counts: the empty file chunk of GrayFile still counts, and only the sequence sets its
// flag and value.
TEST(DecoderFileInfo, ReportsWhatWasWritten) {
  struct Row {
    const TestFile* file;
    std::uint32_t images, palettes;
    std::int32_t sequence;
    std::uint32_t value, chunks;
  } rows[] = {
      {&GrayFile(), 1, 0, 0, 0, 2},
      {&IndexedFile(), 1, 2, 0, 0, 0},
      {&SequenceFile(), 3, 0, 1, 77, 0},
  };
  for (const Row& row : rows) {
    Decoder decoder;
    const VXLGFileInfo info = decoder.Open(Written(*row.file).bytes);
    EXPECT_EQ(info.imageCount, row.images);
    EXPECT_EQ(info.paletteCount, row.palettes);
    EXPECT_EQ(info.sequenceFlag, row.sequence);
    EXPECT_EQ(info.sequenceValue, row.value);
    EXPECT_EQ(info.chunkCount, row.chunks);
  }
  Decoder decoder;
  VXLGFileInfo info = NewBlock<VXLGFileInfo>();
  EXPECT_EQ(VXLGGetFileInfo(decoder.handle, &info), kCodecNoInput);
  // Seven bytes are short of the signature, so the input is taken but still gives no file
  // information.
  EXPECT_EQ(decoder.Input(Written(GrayFile()).bytes, 7), kCodecOk);
  EXPECT_EQ(VXLGGetFileInfo(decoder.handle, &info), kCodecNoInput);
}

// A wrong result is recorded with the index, and the block is returned anyway for further checks.
VXLGImageInfo ImageInfo(const Decoder& decoder, std::int32_t index, std::int32_t expected = kCodecOk) {
  VXLGImageInfo info = NewBlock<VXLGImageInfo>();
  info.imageIndex = index;
  EXPECT_EQ(VXLGGetImageInfo(decoder.handle, &info), expected) << "image " << index;
  return info;
}

TEST(DecoderImageInfo, TheLayoutOfEachColourModelAndTheRecordsOfTheImage) {
  // The layout that shows each stored colour model.
  const std::int32_t layouts[7] = {17, 14, 15, 12, 0, 16, 18};
  for (std::uint8_t model = 0; model <= kLastColorModel; ++model) {
    // Width 13 + model gives each model its own width; one extra channel is expected back.
    TestFile spec = OneImageFile(model, 13 + model, 9, 1, model);
    // Two image chunks, one of them empty; both count.
    spec.images[0].chunks.push_back(TestChunk{0x41414141, {1}});
    spec.images[0].chunks.push_back(TestChunk{0x42424242, {}});
    WrittenFile written;
    ASSERT_EQ(WriteTestFile(spec, &written), 0);
    Decoder decoder;
    decoder.Open(written.bytes);
    const VXLGImageInfo info = ImageInfo(decoder, 0);
    EXPECT_EQ(info.layout, layouts[model]) << "model " << int(model);
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.y, 0);
    EXPECT_EQ(info.width, 13 + model);
    EXPECT_EQ(info.height, 9);
    EXPECT_EQ(info.extraCount, 1);
    EXPECT_EQ(info.paletteIndex, model == ModelIndexed ? 0 : -1);
    EXPECT_EQ(info.perImageValue, 0u);  // kept by sequences only
    EXPECT_EQ(info.chunkCount, 2u);
    // Without a progress table nothing is said about what is reachable.
    EXPECT_EQ(info.reachableWidth, 0);
    EXPECT_EQ(info.reachableHeight, 0);
  }
}

TEST(DecoderImageInfo, SequencesReportTheFrameAndIndexesAreChecked) {
  Decoder sequence;
  const VxlBytes& bytes = Written(SequenceFile()).bytes;
  // Before the file information the decoder knows no images.
  EXPECT_EQ(sequence.Input(bytes, bytes.size()), kCodecOk);
  ImageInfo(sequence, 0, kCodecIndexRange);
  sequence.Open(bytes);
  // Every image of the sequence reports the 24 x 20 frame at 0, 0, not its own smaller rectangle.
  for (std::int32_t index : {0, 1, 2}) {
    const VXLGImageInfo info = ImageInfo(sequence, index);
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.y, 0);
    EXPECT_EQ(info.width, 24) << index;
    EXPECT_EQ(info.height, 20) << index;
  }
  // Per-image values are stored with sequences.
  EXPECT_EQ(ImageInfo(sequence, 1).perImageValue, SequenceFile().images[1].perImageValue);
  EXPECT_EQ(ImageInfo(sequence, 2).perImageValue, SequenceFile().images[2].perImageValue);
  // 3 is one past the last image; negative indexes are refused as well.
  for (std::int32_t index : {3, -1, INT32_MIN}) ImageInfo(sequence, index, kCodecIndexRange);

  // Several images that are no sequence keep their own geometry.
  TestFile plain;
  plain.images.push_back(MakeTestImage(ModelGray8, 10, 6, 0, 1));
  plain.images.push_back(MakeTestImage(ModelRgb, 4, 3, 2, 2));
  // Top, left, bottom, right: reported below as x 7, y 5, width 11 - 7 = 4, height 8 - 5 = 3.
  plain.images[1].rect = Rect(5, 7, 8, 11);
  WrittenFile written;
  ASSERT_EQ(WriteTestFile(plain, &written), 0);
  Decoder decoder;
  decoder.Open(written.bytes);
  const VXLGImageInfo second = ImageInfo(decoder, 1);
  EXPECT_EQ(second.x, 7);
  EXPECT_EQ(second.y, 5);
  EXPECT_EQ(second.width, 4);
  EXPECT_EQ(second.height, 3);
  EXPECT_EQ(second.layout, 0);
  EXPECT_EQ(second.extraCount, 2);
  EXPECT_EQ(ImageInfo(decoder, 0).width, 10);
}

TEST(DecoderImageInfo, TheReachablePartFollowsTheBytesPresent) {
  const WrittenFile& written = Written(GrayFile());
  Decoder decoder;
  decoder.Open(written.bytes);
  // With the whole file and a progress table, the reachable part is the whole 40 x 30 image.
  VXLGImageInfo info = ImageInfo(decoder, 0);
  EXPECT_EQ(info.reachableX, 0);
  EXPECT_EQ(info.reachableY, 0);
  EXPECT_EQ(info.reachableWidth, 40);
  EXPECT_EQ(info.reachableHeight, 30);
  // Growing prefixes after layer 0 reach ever larger pictures of the same shape, up to
  // the whole image with the whole file.
  std::int32_t last = 0;
  bool between = false;
  // Starts at layer 0's length, the first prefix whose status is at least 2.
  for (std::size_t n = written.layer0Length; n <= written.bytes.size(); ++n) {
    ASSERT_EQ(decoder.Input(written.bytes, n), kCodecOk);
    info = ImageInfo(decoder, 0);
    EXPECT_GE(info.reachableWidth, last) << n;
    // The reachable part keeps the 4:3 shape within 2 pixels: a height of 15 needs a width from 18
    // to 22.
    EXPECT_NEAR(info.reachableHeight * 4.0 / 3.0, info.reachableWidth, 2.0) << n;
    EXPECT_EQ(info.width, 40);
    // Guards against a jump straight from nothing to the whole image.
    between = between || (info.reachableWidth > 0 && info.reachableWidth < 40);
    last = info.reachableWidth;
  }
  EXPECT_TRUE(between);
  EXPECT_EQ(last, 40);
}

TEST(DecoderPalettes, SizesAndEntriesInEveryLayout) {
  const TestFile& spec = IndexedFile();
  Decoder decoder;
  decoder.Open(Written(spec).bytes);
  VXLGPaletteInfo size = NewBlock<VXLGPaletteInfo>();
  size.size = 0;  // not checked
  for (std::int32_t n : {0, 1}) {
    size.paletteIndex = n;
    ASSERT_EQ(VXLGGetPaletteSize(decoder.handle, &size), kCodecOk);
    EXPECT_EQ(size.count, spec.palettes[n].colours.size());
  }
  // 2 is one past the last table; -1 and INT32_MAX are refused too.
  for (std::int32_t n : {2, -1, INT32_MAX}) {
    size.paletteIndex = n;
    EXPECT_EQ(VXLGGetPaletteSize(decoder.handle, &size), kCodecPaletteProblem) << n;
  }

  const std::vector<std::uint32_t>& colours = spec.palettes[1].colours;
  const std::size_t count = colours.size();
  // For 16 colours: flat takes 4 + 64 = 68 bytes, wide 8 + 128 = 136, and each plane 16.
  Guarded flat(4 + 4 * count), wide(8 + 8 * count), planes[3] = {Guarded(count), Guarded(count), Guarded(count)};
  // Filled with 0x77 so that the bytes the decoder leaves alone, byte 3 of each flat entry and
  // byte 0 of each wide one, can be checked afterwards.
  std::memset(flat.Data(), 0x77, flat.size);
  std::memset(wide.Data(), 0x77, wide.size);
  std::uint8_t* handle = wide.Data();
  std::uint8_t* planePointers[3] = {planes[0].Data(), planes[1].Data(), planes[2].Data()};
  // Layout 0 takes the buffer itself, layout 1 the address of a pointer to it, and layout 2 an
  // array of three plane pointers.
  void* destinations[3] = {flat.Data(), &handle, planePointers};
  for (std::int32_t layout = 0; layout < 3; ++layout) {
    VXLGPaletteData data = NewBlock<VXLGPaletteData>();
    data.paletteIndex = 1;
    data.layout = layout;
    data.destination = destinations[layout];
    ASSERT_EQ(VXLGGetPalette(decoder.handle, &data), kCodecOk);
    EXPECT_EQ(data.transparent, 3u);
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Component k is byte k of the stored colour, low byte first: 0x00112233 gives 0x33, 0x22,
      // 0x11.
      const std::uint8_t c = static_cast<std::uint8_t>(colours[i] >> (8 * k));
      // Flat entries follow a 4-byte header and wide ones an 8-byte header, with two bytes per
      // component starting at byte 2.
      EXPECT_EQ(flat.Data()[4 + 4 * i + k], c);
      EXPECT_EQ(wide.Data()[8 + 8 * i + 2 + 2 * k], c);  // c x 257
      EXPECT_EQ(wide.Data()[8 + 8 * i + 3 + 2 * k], c);
      EXPECT_EQ(planes[k].Data()[i], c);
    }
    EXPECT_EQ(flat.Data()[4 + 4 * i + 3], 0x77);
    EXPECT_EQ(wide.Data()[8 + 8 * i], 0x77);
  }
  EXPECT_TRUE(flat.GuardsIntact());
  EXPECT_TRUE(wide.GuardsIntact());
  for (auto& p : planes) EXPECT_TRUE(p.GuardsIntact());

  // Zeroed fields ask for table 0 in layout 0; table 0 sets no transparent entry, and 0xFFFF is
  // what comes back for it.
  Guarded table0(4 + 4 * spec.palettes[0].colours.size());
  VXLGPaletteData data = NewBlock<VXLGPaletteData>();
  data.destination = table0.Data();
  ASSERT_EQ(VXLGGetPalette(decoder.handle, &data), kCodecOk);
  EXPECT_EQ(data.transparent, 0xFFFFu);
  EXPECT_TRUE(table0.GuardsIntact());
  // One past the three layouts taken above.
  data.layout = 3;
  EXPECT_EQ(VXLGGetPalette(decoder.handle, &data), kCodecPaletteProblem);
  data.layout = 0;
  data.destination = nullptr;
  EXPECT_EQ(VXLGGetPalette(decoder.handle, &data), kCodecNullPointer);
  // A bad index and a null destination together give the index error, so the index is checked
  // first.
  data.paletteIndex = 2;
  EXPECT_EQ(VXLGGetPalette(decoder.handle, &data), kCodecPaletteProblem);

  // A file without colour tables has no table 0.
  Decoder gray;
  gray.Open(Written(GrayFile()).bytes);
  size.paletteIndex = 0;
  EXPECT_EQ(VXLGGetPaletteSize(gray.handle, &size), kCodecPaletteProblem);
}

TEST(DecoderChannelData, SizesAndBytesOfEachExtraChannel) {
  TestFile spec = OneImageFile(ModelGray8, 8, 8, 3, 2);
  // Three channels: empty, 7 bytes and 1 byte.
  spec.images[0].extraData = {{}, {1, 2, 3, 4, 5, 6, 7}, {9}};
  WrittenFile written;
  ASSERT_EQ(WriteTestFile(spec, &written), 0);
  Decoder decoder;
  decoder.Open(written.bytes);

  // Sizes land at sizes + 1, so the sentinels at both ends show that exactly three entries are
  // written.
  std::uint32_t sizes[5] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  VXLGChannelData block = NewBlock<VXLGChannelData>();
  block.entries = sizes + 1;
  ASSERT_EQ(VXLGGetChannelDataSizes(decoder.handle, &block), kCodecOk);
  EXPECT_EQ(sizes[0], 0xAAAAu);
  EXPECT_EQ(sizes[1], 0u);
  EXPECT_EQ(sizes[2], 7u);
  EXPECT_EQ(sizes[3], 1u);
  EXPECT_EQ(sizes[4], 0xAAAAu);

  Guarded second(7), third(1);
  void* targets[3] = {nullptr, second.Data(), third.Data()};  // an empty channel needs no buffer
  block.entries = targets;
  ASSERT_EQ(VXLGGetChannelData(decoder.handle, &block), kCodecOk);
  EXPECT_EQ(second.Contents(), spec.images[0].extraData[1]);
  EXPECT_EQ(third.Contents(), spec.images[0].extraData[2]);
  EXPECT_TRUE(second.GuardsIntact());
  EXPECT_TRUE(third.GuardsIntact());

  // A missing buffer for bytes is refused before any buffer is written.
  Guarded fresh(7);
  // The 1-byte third channel is the one without a buffer.
  void* missing[3] = {nullptr, fresh.Data(), nullptr};
  block.entries = missing;
  EXPECT_EQ(VXLGGetChannelData(decoder.handle, &block), kCodecNullPointer);
  EXPECT_EQ(fresh.Contents(), VxlBytes(7, kGuard));
  // No array at all, for an image that has channels.
  block.entries = nullptr;
  EXPECT_EQ(VXLGGetChannelData(decoder.handle, &block), kCodecNullPointer);
  EXPECT_EQ(VXLGGetChannelDataSizes(decoder.handle, &block), kCodecNullPointer);
  // The sizes array is valid, so only the image index can be at fault.
  block.imageIndex = 1;
  block.entries = sizes;
  EXPECT_EQ(VXLGGetChannelDataSizes(decoder.handle, &block), kCodecIndexRange);
  EXPECT_EQ(VXLGGetChannelData(decoder.handle, &block), kCodecIndexRange);

  // An image without extra channels reads no array at all.
  Decoder gray;
  gray.Open(Written(GrayFile()).bytes);
  VXLGChannelData none = NewBlock<VXLGChannelData>();
  EXPECT_EQ(VXLGGetChannelDataSizes(gray.handle, &none), kCodecOk);
  EXPECT_EQ(VXLGGetChannelData(gray.handle, &none), kCodecOk);
}

TEST(DecoderChunks, FileAndImageChunksByNumber) {
  const TestFile& spec = GrayFile();
  Decoder decoder;
  decoder.Open(Written(spec).bytes);
  // Image -1 names the file's own chunks; GrayFile has two of them, the second empty, plus one
  // image chunk, and every other row is out of range.
  struct Row {
    std::int32_t image;
    std::uint32_t number;
    const TestChunk* chunk;  // null: out of range
  } rows[] = {
      {-1, 0, &spec.chunks[0]}, {-1, 1, &spec.chunks[1]}, {0, 0, &spec.images[0].chunks[0]},
      {-1, 2, nullptr},         {0, 1, nullptr},          {1, 0, nullptr},
      {-2, 0, nullptr},         {INT32_MIN, 0, nullptr},  {0, 0xFFFFFFFFu, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "image " << row.image << " chunk " << row.number);
    VXLGChunkInfo info = NewBlock<VXLGChunkInfo>();
    info.imageIndex = row.image;
    info.number = row.number;
    // Out-of-range rows get a zero-byte buffer, so any write at all hits a guard.
    Guarded buffer(row.chunk ? row.chunk->bytes.size() : 0);
    VXLGChunkData data = NewBlock<VXLGChunkData>();
    data.imageIndex = row.image;
    data.number = row.number;
    data.destination = buffer.Data();
    if (row.chunk == nullptr) {
      EXPECT_EQ(VXLGGetChunkInfo(decoder.handle, &info), kCodecIndexRange);
      EXPECT_EQ(VXLGReadChunk(decoder.handle, &data), kCodecIndexRange);
      EXPECT_TRUE(buffer.GuardsIntact());
      continue;
    }
    ASSERT_EQ(VXLGGetChunkInfo(decoder.handle, &info), kCodecOk);
    EXPECT_EQ(info.type, row.chunk->key);
    EXPECT_EQ(info.byteCount, row.chunk->bytes.size());
    ASSERT_EQ(VXLGReadChunk(decoder.handle, &data), kCodecOk);
    EXPECT_EQ(buffer.Contents(), row.chunk->bytes);
    EXPECT_TRUE(buffer.GuardsIntact());
    // Only the empty chunk may be read without a destination.
    data.destination = nullptr;
    EXPECT_EQ(VXLGReadChunk(decoder.handle, &data), row.chunk->bytes.empty() ? kCodecOk : kCodecNullPointer);
  }
  // A file without file chunks.
  Decoder indexed;
  indexed.Open(Written(IndexedFile()).bytes);
  VXLGChunkInfo info = NewBlock<VXLGChunkInfo>();
  info.imageIndex = -1;
  // IndexedFile has no file chunks, so chunk 0 of image -1 is out of range.
  EXPECT_EQ(VXLGGetChunkInfo(indexed.handle, &info), kCodecIndexRange);
}

TEST(ProbeSignature, OursForeignAndShort) {
  // The 8-byte signature plus one more byte; half differs only in its last signature byte.
  const std::uint8_t ours[9] = {'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0A, 0xFF};
  const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const std::uint8_t half[8] = {'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0B};
  struct Row {
    const std::uint8_t* data;
    std::uint32_t size;
    std::int32_t result, isOurs;
  } rows[] = {
      {ours, 8, kCodecOk, 1},          {ours, 9, kCodecOk, 1},          {ours, 0xFFFFFFFFu, kCodecOk, 1},
      {ours, 7, kCodecNeedMoreData, 0}, {ours, 3, kCodecNeedMoreData, 0}, {ours, 0, kCodecNeedMoreData, 0},
      {png, 8, kCodecCorrupt, 0},      {png, 4, kCodecCorrupt, 0},      {half, 8, kCodecCorrupt, 0},
  };
  // A full signature is enough whatever the stated size; fewer than 8 matching bytes ask for more,
  // while a mismatch in the bytes given is corrupt at once, as the 4-byte PNG row shows.
  for (const Row& row : rows) {
    // Preset to 7 so every row shows that the flag is written, with 0 for short and foreign input.
    std::int32_t isOurs = 7;
    EXPECT_EQ(VXLGProbeSignature(row.data, row.size, &isOurs), row.result) << row.size;
    EXPECT_EQ(isOurs, row.isOurs);
  }
  std::int32_t isOurs = 0;
  // Null data is refused even with a size given, and so is a null flag pointer.
  EXPECT_EQ(VXLGProbeSignature(nullptr, 8, &isOurs), kCodecNullPointer);
  EXPECT_EQ(VXLGProbeSignature(ours, 8, nullptr), kCodecNullPointer);
}

}  // namespace
}  // namespace ov::testing
