/*
 * Checks the container writer end to end. Files are built through VxlWriterFacade (mostly with the
 * OneImageWriter helper) or through VxlFileWriter directly, in the order CreateWriter, BeginFile,
 * SetImage, SetTile, then the tile's plane data. The bytes are taken out with GetTotalSize and
 * GetOutput. They are then compared with the hand-computed fixture bytes or parsed back with
 * VxlFileFacade. Every refusal here is status 4, and a refused call leaves the streams it was
 * given with the caller. Keyed records may still be added after the file has been measured.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VarUInt.h"
#include "codec/format/VxlFileFacade.h"
#include "codec/format/VxlFileWriter.h"
#include "codec/format/VxlWriterFacade.h"
#include "tests/codec/format/ContainerFixtures.h"
#include "tests/codec/format/OneImageWriter.h"

namespace ov {
namespace {

using fixtures::Bytes;
using testing::OneImageWriter;
using testing::StreamOf;

// Renders bytes as two uppercase hex digits and a space each, so a mismatch shows a readable dump.
// buf holds the three characters and the terminator.
std::string Hex(const fixtures::Bytes& b) {
  std::string s;
  char buf[4];
  for (std::uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02X ", v);
    s += buf;
  }
  return s;
}

TEST(ContainerWriter, ProducesTheHandComputedFiles) {
  for (const fixtures::Fixture& f : fixtures::AllFixtures()) {
    const fixtures::Bytes written = fixtures::Write(f.name);
    EXPECT_EQ(Hex(written), Hex(f.expected)) << f.name;
    // The fixture bytes must also match the file kept under the tests, so the table and that file
    // cannot drift apart.
    EXPECT_EQ(fixtures::ReadFixtureFile(f.name), f.expected) << f.name << " (the fixture file under the tests)";
  }
}

// GetOutput takes the room left in the piece as the length, reports the bytes it wrote in the same
// variable, and reports 0 once the file is exhausted.
TEST(ContainerWriter, OutputComesInPiecesUntilNothingIsLeft) {
  OneImageWriter w(1);
  ASSERT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {2476}), 0);
  std::uint32_t total = 0;
  ASSERT_EQ(w.w.GetTotalSize(&total), 0);
  // The single 2476-byte pass plus 24 bytes of container structure gives 2500.
  ASSERT_EQ(total, 2500u);
  MemoryStream piece;
  ASSERT_EQ(piece.Allocate(1000), 0);
  std::vector<std::uint32_t> pieces;
  for (int i = 0; i < 5; ++i) {
    std::uint32_t length = 1000;
    ASSERT_EQ(w.w.GetOutput(piece, &length), 0);
    pieces.push_back(length);
  }
  // 2500 bytes in pieces of at most 1000 gives 1000, 1000, then the remaining 500, then nothing.
  EXPECT_EQ(pieces, (std::vector<std::uint32_t>{1000, 1000, 500, 0, 0}));
}

// The layer-0 length counts its own bytes: around the sizes where it needs one more byte
// it must still end exactly where the plane data begins.
TEST(ContainerWriter, LayerZeroLengthEndsWhereTheDataBeginsAtEveryVarUIntBoundary) {
  // With each base, the 48 extra record bytes move the layer-0 length across a size at which
  // VarUIntSize grows. Both encodings are exercised, and so is the step between them.
  for (std::uint32_t base : {100u, 0x3FD0u}) {
    for (std::uint32_t extra = 0; extra < 48; ++extra) {
      OneImageWriter w(1);
      ASSERT_EQ(w.w.AddKeyedRecord(0, 0x31323334, StreamOf(base + extra)), 0);
      ASSERT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {5, 7}), 0);
      Bytes file = w.Output();
      MemoryStream in(file.data(), static_cast<std::int32_t>(file.size()));
      // The layer-0 length is read at offset 8, straight after the first 8 bytes of the file.
      in.position = 8;
      const std::uint32_t l0 = ReadVarUInt(in);
      // The bytes consumed must equal VarUIntSize of the value, so the writer used the encoding
      // size it counted on.
      EXPECT_EQ(static_cast<std::uint32_t>(in.position) - 8, VarUIntSize(l0)) << base + extra;
      // The length runs from the start of the file, counting its own bytes, so it equals the
      // offset of the plane data. For a 200-byte file it would be 188.
      EXPECT_EQ(l0, file.size() - 12) << base + extra;  // 12 bytes of plane data follow it
      VxlFileFacade facade;
      // Reopening the same bytes must give a data size equal to the whole file, so the reader
      // agrees with the writer's layout.
      ASSERT_EQ(facade.Open(&in), 0);
      EXPECT_EQ(facade.GetDataSize(), file.size());
    }
  }
}

// The image is 8 by 12 in two tiles. The first covers 4 rows padded to 8; the second covers the
// remaining 8 rows exactly.
TEST(ContainerWriter, APaddedFirstTileMakesEveryTileCarryItsSize) {
  OneImageWriter w(2, Rect(0, 0, 8, 12));
  ASSERT_EQ(w.Tile(0, Rect(0, 0, 8, 4), 8, 8, {3}), 0);   // padded: no nominal size
  ASSERT_EQ(w.Tile(1, Rect(0, 4, 8, 12), 8, 8, {3}), 0);  // unpadded, yet 'p'
  Bytes file = w.Output();
  MemoryStream in(file.data(), static_cast<std::int32_t>(file.size()));
  VxlFileFacade facade;
  ASSERT_EQ(facade.Open(&in), 0);
  const ItemDirectory& tiles = *facade.reader->imageList.image.directory;
  // Each tile's directory entry begins with the LevelTileRect tag, and the entries are 8 bytes
  // apart.
  EXPECT_EQ(file[tiles.dataOffset], LevelTileRect);
  EXPECT_EQ(file[tiles.dataOffset + 8], LevelTileRect);
  TileRecord r;
  // The rect of the unpadded second tile is read back from its own entry.
  ASSERT_EQ(facade.GetTileRect(0, 1, &r), 0);
  EXPECT_EQ(r.rect, Rect(0, 4, 8, 12));
}

TEST(ContainerWriter, LayerCountAndFractionsOfATile) {
  OneImageWriter w(1, Rect(0, 0, 8, 8), ModelRgb);
  // Three planes with passes of 10, 20 and 40 bytes: 70 per plane, 210 in all.
  ASSERT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {10, 20, 40}, 3), 0);
  std::uint32_t total = 0, layers = 0;
  ASSERT_EQ(w.w.GetTotalSize(&total), 0);
  ASSERT_EQ(w.w.GetLayerCount(&layers), 0);
  EXPECT_EQ(layers, 4u);  // the tile: header, then the three passes
  // Layer 1 holds the first pass of every plane, 3 × 10 = 30 bytes. Layer 2 adds 3 × 20 to reach
  // 90, and layer 3 completes the 210.
  EXPECT_FLOAT_EQ(w.w.GetLayerFraction(1), 30.0f / 210.0f);
  EXPECT_FLOAT_EQ(w.w.GetLayerFraction(2), 90.0f / 210.0f);
  EXPECT_FLOAT_EQ(w.w.GetLayerFraction(3), 1.0f);
  EXPECT_FLOAT_EQ(w.w.GetLayerFraction(0), 0.0f);  // the header layer lies before the data
  // A layer index past the last one also gives 0.
  EXPECT_FLOAT_EQ(w.w.GetLayerFraction(9), 0.0f);
}

TEST(ContainerWriter, RefusesWhatNoReaderCouldReadBack) {
  OneImageWriter w(2, Rect(0, 0, 8, 16));
  // The image is 8 by 16 in two tiles. Tile refuses these before SetTilePlanes, so no streams are
  // created for them.
  EXPECT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 12, 8, {3}), 4);       // padded not a multiple of 8
  EXPECT_EQ(w.Tile(0, Rect(0, 0, 8, 16), 8, 8, {3}), 4);       // padded below the size
  EXPECT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 16, 8, {3}), 4);       // padded 8 or more above the size
  EXPECT_EQ(w.Tile(0, Rect(0, 0, 1, 8), 8, 16, {3}), 4);       // likewise in height
  EXPECT_EQ(w.Tile(0, Rect(0, 0, 8, 0), 0, 8, {3}), 4);        // no width, no padded width
  EXPECT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {3}, 2), 4);     // gray has one plane
  EXPECT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {3}, 25), 4);    // more than 24 planes
  ASSERT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {3}), 0);
  // Tile 0 already has its planes, so a second SetTile for it is refused.
  EXPECT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {3}), 4);        // the planes were given already
  // Pass sizes that do not add up to the stream: refused, and the streams stay the caller's.
  TileRecord r;
  r.rect = Rect(0, 8, 8, 16);
  r.paddedWidth = r.paddedHeight = 8;
  r.planeCount = 1;
  r.method = MethodZerotree;
  // Tile 1 is described but gets no planes yet, so the next calls hit only the pass-size and index
  // checks.
  ASSERT_EQ(w.w.SetTile(0, 1, &r), 0);
  std::unique_ptr<ByteStream> stream(StreamOf(10));
  ByteStream* streams[] = {stream.get()};
  const std::uint32_t passes[] = {4, 5};
  const std::uint32_t* sizes[] = {passes};
  const std::uint32_t counts[] = {2};
  // The passes add up to 9 bytes, but the stream holds 10. The unique_ptr still owns the stream
  // afterwards, which shows the writer did not take it.
  EXPECT_EQ(w.w.SetTilePlanes(0, 1, streams, counts, sizes), 4);
  // The image has 2 tiles, so tile index 7 is refused.
  EXPECT_EQ(w.w.SetTilePlanes(0, 7, streams, counts, sizes), 4);

  // A coordinate beyond 30 bits cannot be stored: the file is refused, not truncated.
  VxlWriterFacade big;
  ASSERT_EQ(big.CreateWriter(), 0);
  FileInfoRecord file;
  file.imageCount = 2;
  file.version = 9;
  ASSERT_EQ(big.BeginFile(&file), 0);
  for (std::uint32_t i = 0; i < 2; ++i) {
    ImageInfoRecord info;
    // The second image starts at row 2^30, beyond the 30 bits a coordinate can take. Every setup
    // call still succeeds.
    info.rect = i == 0 ? Rect(0, 0, 8, 8) : Rect(0, 1 << 30, 8, (1 << 30) + 8);
    info.tileCount = 1;
    info.format.Init(ModelGray8, 0);
    info.paletteIndex = -1;
    ASSERT_EQ(big.SetImage(i, &info), 0);
    TileRecord t;
    t.rect = Rect(0, 0, 8, 8);
    t.paddedWidth = t.paddedHeight = 8;
    t.planeCount = 1;
    t.method = MethodZerotree;
    ASSERT_EQ(big.SetTile(i, 0, &t), 0);
    // On success the writer takes the stream, so the test does not delete it.
    ByteStream* planes[] = {StreamOf(3)};
    const std::uint32_t one[] = {3};
    const std::uint32_t* oneSizes[] = {one};
    const std::uint32_t oneCount[] = {1};
    ASSERT_EQ(big.SetTilePlanes(i, 0, planes, oneCount, oneSizes), 0);
  }
  std::uint32_t total = 0;
  // The oversized coordinate is caught only when the file is measured.
  EXPECT_EQ(big.GetTotalSize(&total), 4);

  VxlWriterFacade none;
  ASSERT_EQ(none.CreateWriter(), 0);
  file.imageCount = 0;
  // A file with no images is refused at BeginFile.
  EXPECT_EQ(none.BeginFile(&file), 4);

  // A tile's planes are coded and shown together, 24 at most: RGB with 21 extra channels
  // is the widest image.
  for (const auto& [extras, status] : {std::pair<std::uint8_t, int>{21, 0}, {22, 4}}) {
    // RGB's three planes plus 21 extra channels make 24, the limit. With 22 extra channels there
    // would be 25, and SetImage refuses it.
    VxlWriterFacade wide;
    ASSERT_EQ(wide.CreateWriter(), 0);
    file.imageCount = 1;
    ASSERT_EQ(wide.BeginFile(&file), 0);
    ImageInfoRecord info;
    info.rect = Rect(0, 0, 8, 8);
    info.tileCount = 1;
    info.format.Init(ModelRgb, extras);
    info.paletteIndex = -1;
    EXPECT_EQ(wide.SetImage(0, &info), status) << int{extras} << " extra channels";
  }
}

// Records are keyed under index -1 and under image 0. Two of them arrive after GetTotalSize has
// already laid the file out.
TEST(ContainerWriter, KeyedRecordsAddedLateStillReachTheFile) {
  OneImageWriter w(1);
  ASSERT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {4}), 0);
  ASSERT_EQ(w.w.AddKeyedRecord(-1, 1, StreamOf(2)), 0);
  std::uint32_t total = 0;
  ASSERT_EQ(w.w.GetTotalSize(&total), 0);  // measures (and builds) the chunk lists
  ASSERT_EQ(w.w.AddKeyedRecord(-1, 2, StreamOf(3)), 0);
  ASSERT_EQ(w.w.AddKeyedRecord(0, 3, StreamOf(4)), 0);
  Bytes file = w.Output();
  MemoryStream in(file.data(), static_cast<std::int32_t>(file.size()));
  VxlFileFacade facade;
  ASSERT_EQ(facade.Open(&in), 0);
  std::uint32_t count = 0;
  ASSERT_EQ(facade.GetKeyedRecordCount(-1, &count), 0);
  // Both records under -1 are found, including the one added after measuring.
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(facade.GetKeyedRecordCount(0, &count), 0);
  EXPECT_EQ(count, 1u);
  // The late records are inside the measured file rather than past its end.
  EXPECT_EQ(facade.GetDataSize(), file.size());
}

// A gray image with one 5-byte extra channel must carry that data into the file, and the copy
// handed to the caller must outlive the reader.
TEST(ContainerWriter, ExtraChannelDataTravelsAndOutlivesTheReader) {
  ImageInfoRecord info;
  info.rect = Rect(0, 0, 8, 16);
  info.tileCount = 2;
  info.paletteIndex = -1;
  std::uint8_t extra[5] = {'a', 'l', 'p', 'h', 'a'};
  {
    MemoryStream source(extra, 5);
    info.format.Init(ModelGray8, 1);
    const std::uint32_t sizes[] = {5};
    // The source stream lives only in this block, so anything kept later must be a copy.
    ASSERT_EQ(info.format.ReadData(sizes, source), 0);
  }
  OneImageWriter w(info);
  info.format.FreeData();  // the writer keeps its own copy
  for (std::uint32_t t = 0; t < 2; ++t) {
    TileRecord r;
    r.rect = Rect(0, static_cast<std::int32_t>(8 * t), 8, static_cast<std::int32_t>(8 * t + 8));
    r.paddedWidth = r.paddedHeight = 8;
    // Two planes per tile: the gray plane and the extra channel. The streams of 6 and 2 bytes
    // match the pass sizes 2 + 4 and 1 + 1.
    r.planeCount = 2;
    r.method = MethodZerotree;
    ASSERT_EQ(w.w.SetTile(0, t, &r), 0);
    ByteStream* planes[] = {StreamOf(6), StreamOf(2)};
    const std::uint32_t a[] = {2, 4}, b[] = {1, 1};
    const std::uint32_t* sizes[] = {a, b};
    const std::uint32_t counts[] = {2, 2};
    ASSERT_EQ(w.w.SetTilePlanes(0, t, planes, counts, sizes), 0);
  }

  ImageInfoRecord read;
  {
    Bytes bytes = w.Output();
    MemoryStream in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    VxlFileFacade facade;
    ASSERT_EQ(facade.Open(&in), 0);
    ASSERT_EQ(facade.GetImageInfo(0, &read), 0);
    // This happens inside the block so that the file bytes and the facade are gone before the
    // checks below run.
    ASSERT_EQ(facade.Open(&in), 0);  // a new parse frees the reader's own copy
  }
  // read still holds the extra-channel data, so GetImageInfo gave the caller a copy the caller
  // owns, freed at the end.
  ASSERT_EQ(read.format.extraCount, 1);
  ASSERT_EQ(read.format.extraSizes[0], 5u);
  auto* data = static_cast<MemoryStream*>(read.format.extraData);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(data->buffer, data->buffer + data->size), Bytes(extra, extra + 5));
  read.format.FreeData();
}

// The planes of a tile handed over one by one: the same checks as all at once, and the
// same file.
TEST(ContainerWriter, PlanesHandedOverOneByOneGiveTheSameFile) {
  // Sets up the same RGB image of one 8-by-8 tile with three planes on either writer, using the
  // reference overloads of VxlFileWriter.
  auto begin = [](VxlFileWriter& w) {
    FileInfoRecord file;
    file.imageCount = 1;
    file.version = 9;
    EXPECT_EQ(w.BeginFile(file), 0);
    ImageInfoRecord info;
    info.rect = Rect(0, 0, 8, 8);
    info.tileCount = 1;
    info.format.Init(ModelRgb, 0);
    info.paletteIndex = -1;
    EXPECT_EQ(w.SetImage(0, info), 0);
    TileRecord r;
    r.rect = Rect(0, 0, 8, 8);
    r.paddedWidth = r.paddedHeight = 8;
    r.planeCount = 3;
    r.method = MethodZerotree;
    EXPECT_EQ(w.SetTile(0, 0, r), 0);
  };
  // Two passes per plane. The first byte of each plane's stream is p × 50, so the planes differ
  // and a mix-up would change the file.
  const std::uint32_t passes[3][2] = {{4, 6}, {2, 3}, {1, 9}};
  VxlFileWriter together;
  begin(together);
  ByteStream* streams[3];
  const std::uint32_t* sizes[3];
  const std::uint32_t counts[3] = {2, 2, 2};
  for (int p = 0; p < 3; ++p) {
    streams[p] = StreamOf(passes[p][0] + passes[p][1], static_cast<std::uint8_t>(p * 50));
    sizes[p] = passes[p];
  }
  ASSERT_EQ(together.SetTilePlanes(0, 0, streams, counts, sizes), 0);

  VxlFileWriter apart;
  begin(apart);
  std::unique_ptr<ByteStream> spare(StreamOf(10));
  // Only ten[0] is 10; the other 16 entries are zero. The array is long enough for the 17-pass
  // call below.
  const std::uint32_t ten[17] = {10};
  EXPECT_EQ(apart.SetPlaneData(0, 0, 3, spare.get(), 1, ten), 4);       // no such plane
  EXPECT_EQ(apart.SetPlaneData(0, 1, 0, spare.get(), 1, ten), 4);       // no such tile
  EXPECT_EQ(apart.SetPlaneData(0, 0, 0, nullptr, 1, ten), 4);           // no stream
  // 17 passes is more than the file's layers allow.
  EXPECT_EQ(apart.SetPlaneData(0, 0, 0, spare.get(), 17, ten), 4);      // more passes than layers
  // passes[1] adds up to 2 + 3 = 5 bytes, while the stream holds 10.
  EXPECT_EQ(apart.SetPlaneData(0, 0, 0, spare.get(), 2, passes[1]), 4);  // passes of 5 bytes in all
  for (std::uint32_t p = 0; p < 3; ++p)
    ASSERT_EQ(apart.SetPlaneData(0, 0, p, StreamOf(passes[p][0] + passes[p][1], static_cast<std::uint8_t>(p * 50)), 2,
                                 passes[p]),
              0);
  // Plane 1 already received its data in the loop above.
  EXPECT_EQ(apart.SetPlaneData(0, 0, 1, spare.get(), 1, ten), 4);       // that plane has its data
  ByteStream* a = nullptr;
  ByteStream* b = nullptr;
  ASSERT_EQ(together.GetOutput(&a), 0);
  ASSERT_EQ(apart.GetOutput(&b), 0);
  // Both writers produce a GrowableMemoryStream here, so the casts expose the raw buffers for
  // comparison.
  const auto& x = static_cast<const GrowableMemoryStream&>(*a);
  const auto& y = static_cast<const GrowableMemoryStream&>(*b);
  EXPECT_EQ(Bytes(x.buffer, x.buffer + x.size), Bytes(y.buffer, y.buffer + y.size));
}

}  // namespace
}  // namespace ov
