/*
 * Opens fixture files, and files built with OneImageWriter, through VxlFileFacade and checks what
 * its queries return: file, image and tile records, plane bytes, maximum plane sizes, tile
 * placement, keyed records, palettes and the progress table. Each test builds an Opened, which
 * copies the bytes, points a MemoryStream at the copy and opens the facade in its constructor. In
 * the expectations, 0 is success, 3 more data needed and 4 a refused value or index. Other tests
 * cover the signature probe, queries before Open, reopening one stream after a cut parse, and
 * palettes the writer refuses.
 */
#include <gtest/gtest.h>

#include <memory>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "codec/format/VxlWriterFacade.h"
#include "pixels/Palette.h"
#include "tests/codec/format/ContainerFixtures.h"
#include "tests/codec/format/OneImageWriter.h"

namespace ov {
namespace {

using fixtures::Bytes;
using testing::OneImageWriter;

// Copies what a growable stream holds into a Bytes value, so it can be compared directly with
// fixture planes and records.
Bytes Of(const GrowableMemoryStream& s) { return Bytes(s.buffer, s.buffer + s.size); }

// Keeps the bytes, the stream over them and the facade together for a test's whole scope. Member
// order matters: input is built from bytes.data(), so bytes must be declared, and therefore
// constructed, before it.
struct Opened {
  explicit Opened(const Bytes& b) : bytes(b), input(bytes.data(), static_cast<std::int32_t>(bytes.size())) {
    // The constructor never asserts; each test checks status itself, so the same helper also
    // serves files that are meant to fail.
    status = facade.Open(&input);
  }
  Bytes bytes;
  MemoryStream input;
  VxlFileFacade facade;
  int status;
};

// For every fixture, a full open must agree with the records the fixture was made from: image and
// tile counts, each plane's bytes, and the largest size of each plane index over all tiles.
TEST(ContainerReader, FixturesOpenBackToTheirRecordsAndPlaneBytes) {
  for (const fixtures::Fixture& f : fixtures::AllFixtures()) {
    SCOPED_TRACE(f.name);
    Opened o(f.expected);
    ASSERT_EQ(o.status, 0);
    ASSERT_TRUE(o.facade.IsOpen());
    EXPECT_EQ(o.facade.GetDataSize(), f.expected.size());  // a complete file of this system
    EXPECT_EQ(o.facade.GetAvailableBytes(), f.expected.size());
    FileInfoRecord file;
    ASSERT_EQ(o.facade.GetFileInfo(&file), 0);
    ASSERT_EQ(file.imageCount, f.planes.size());
    EXPECT_EQ(file.version, 9u);
    for (std::uint32_t i = 0; i < file.imageCount; ++i) {
      ImageInfoRecord info;
      ASSERT_EQ(o.facade.GetImageInfo(static_cast<std::int32_t>(i), &info), 0);
      ASSERT_EQ(info.tileCount, f.planes[i].size());
      for (std::uint32_t t = 0; t < info.tileCount; ++t) {
        TileRecord tile;
        ASSERT_EQ(o.facade.GetTileRect(static_cast<std::int32_t>(i), t, &tile), 0);
        ASSERT_EQ(tile.planeCount, f.planes[i][t].size());
        for (std::uint16_t p = 0; p < tile.planeCount; ++p) {
          GrowableMemoryStream sink;
          ASSERT_EQ(o.facade.ReadPlaneData(static_cast<std::int32_t>(i), t, p, sink), 0);
          EXPECT_EQ(Of(sink), f.planes[i][t][p]) << "image " << i << " tile " << t << " plane " << p;
        }
      }
      std::uint32_t maxSizes[kMaxTilePlanes] = {};
      ASSERT_EQ(o.facade.GetMaxPlaneSizes(static_cast<std::int32_t>(i), maxSizes), 0);
      // Plane counts come from tile 0, so every tile of an image is taken to have as many planes
      // as the first. For example, if plane 0 is 20 bytes in one tile and 12 in another,
      // GetMaxPlaneSizes must report 20 for it.
      for (std::size_t p = 0; p < f.planes[i][0].size(); ++p) {
        std::size_t largest = 0;
        for (const auto& tile : f.planes[i]) largest = std::max(largest, tile[p].size());
        EXPECT_EQ(maxSizes[p], largest) << "plane " << p;
      }
    }
  }
}

// Checks record fields fixture by fixture: a single plane, a single RGB tile, four tiles with a
// progress table, and a two-image list with sequence values.
TEST(ContainerReader, RecordsOfEachShape) {
  {
    Opened o(fixtures::SinglePlane().expected);
    ImageInfoRecord info;
    ASSERT_EQ(o.facade.GetImageInfo(0, &info), 0);
    EXPECT_EQ(info.rect, Rect(0, 0, 3, 5));
    EXPECT_EQ(info.format.model, ModelGray8);
    EXPECT_EQ(info.paletteIndex, -1);
    FileInfoRecord file;
    ASSERT_EQ(o.facade.GetFileInfo(&file), 0);
    EXPECT_EQ(file.rect, Rect(0, 0, 3, 5));
    EXPECT_EQ(file.sequenceFlag, 0u);
    TileRecord tile;
    ASSERT_EQ(o.facade.GetTileRect(0, 0, &tile), 0);
    EXPECT_EQ(tile.rect, Rect(0, 0, 3, 5));
    EXPECT_EQ(tile.paddedWidth, 8u);
    EXPECT_EQ(tile.paddedHeight, 8u);
    EXPECT_EQ(tile.method, MethodZerotree);
    // The layer-0 length is the byte at offset 8 of the file, 34 in this fixture.
    EXPECT_EQ(o.facade.GetLayer0Length(), 34u);
    // The 'S' header's keyed record is the image's.
    std::uint32_t count = 0, key = 0, size = 0;
    ASSERT_EQ(o.facade.GetKeyedRecordCount(0, &count), 0);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(o.facade.GetKeyedRecordList(0, 0, &key, &size), 0);
    EXPECT_EQ(key, 0x41424344u);
    EXPECT_EQ(size, 3u);
    GrowableMemoryStream record;
    ASSERT_EQ(o.facade.ReadKeyedRecord(0, 0, record), 0);
    EXPECT_EQ(Of(record), (Bytes{1, 2, 3}));
    // Index -1 asks for the file's own keyed records. This file has none, so the count is 0 and
    // record 0 is refused with 4.
    ASSERT_EQ(o.facade.GetKeyedRecordCount(-1, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(o.facade.GetKeyedRecordList(-1, 0, &key, &size), 4);
    EXPECT_FALSE(o.facade.HasProgressTable());
  }
  {
    Opened o(fixtures::SingleTile().expected);
    ImageInfoRecord info;
    ASSERT_EQ(o.facade.GetImageInfo(0, &info), 0);
    EXPECT_EQ(info.rect, Rect(0, 0, 8, 8));
    EXPECT_EQ(info.tileCount, 1u);
    EXPECT_EQ(info.format.model, ModelRgb);
    EXPECT_EQ(info.format.extraCount, 0);
    EXPECT_EQ(info.paletteIndex, -1);
    TileRecord tile;
    ASSERT_EQ(o.facade.GetTileRect(0, 0, &tile), 0);
    EXPECT_EQ(tile.rect, Rect(0, 0, 8, 8));
    EXPECT_EQ(tile.paddedWidth, 8u);
    EXPECT_EQ(tile.paddedHeight, 8u);
    EXPECT_EQ(tile.planeCount, 3);
    EXPECT_EQ(tile.method, MethodZerotree);
    EXPECT_EQ(o.facade.GetLayer0Length(), 42u);  // through the 'P' header
    // count starts at 7 so that the 0 checked below must have been written by the call.
    std::uint32_t count = 7;
    ASSERT_EQ(o.facade.GetKeyedRecordCount(0, &count), 0);
    EXPECT_EQ(count, 0u);
  }
  {
    Opened o(fixtures::MultiTile().expected);
    TileRecord tile;
    // The 12 x 12 image is cut into 8-pixel tiles, with 4-pixel tiles at its far edges, in the
    // order listed. GetTileLayout still reports the nominal 8 x 8.
    const Rect rects[] = {Rect(0, 0, 8, 8), Rect(0, 8, 8, 12), Rect(8, 0, 12, 8), Rect(8, 8, 12, 12)};
    for (std::uint32_t t = 0; t < 4; ++t) {
      ASSERT_EQ(o.facade.GetTileRect(0, t, &tile), 0);
      EXPECT_EQ(tile.rect, rects[t]) << t;
      EXPECT_EQ(tile.paddedWidth, 8u);
    }
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(o.facade.GetTileLayout(0, &w, &h), 0);
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 8u);
    std::uint32_t key = 0, size = 0;
    ASSERT_EQ(o.facade.GetKeyedRecordList(-1, 0, &key, &size), 0);
    EXPECT_EQ(key, 0x6F763223u);
    EXPECT_EQ(size, 2u);
    ASSERT_TRUE(o.facade.HasProgressTable());
    PointList table;
    ASSERT_EQ(o.facade.ReadProgressTable(&table), 0);
    ASSERT_EQ(table.count, 3u);
    std::uint16_t x = 0, y = 0;
    ASSERT_EQ(table.GetAt(1, &x, &y), 0);
    EXPECT_EQ(x, 30000);
    EXPECT_EQ(y, 20000);
    ImageInfoRecord info;
    ASSERT_EQ(o.facade.GetImageInfo(0, &info), 0);
    EXPECT_FLOAT_EQ(info.fraction, (131.0f - 46.0f) / 22.0f);  // from the image's start, over its data
    EXPECT_EQ(info.rect, Rect(0, 0, 12, 12));
    EXPECT_EQ(info.tileCount, 4u);
    EXPECT_EQ(info.format.model, ModelGray8);
    EXPECT_EQ(info.paletteIndex, -1);
  }
  {
    Opened o(fixtures::MultiImage().expected);
    FileInfoRecord file;
    ASSERT_EQ(o.facade.GetFileInfo(&file), 0);
    EXPECT_EQ(file.rect, Rect(0, 0, 8, 16));
    EXPECT_EQ(file.imageCount, 2u);
    // The sequence flag and value belong to the file, while 5 and 3 below are the per-image values
    // of images 1 and 0.
    EXPECT_EQ(file.sequenceFlag, 1u);
    EXPECT_EQ(file.sequenceValue, 7u);
    ImageInfoRecord info;
    ASSERT_EQ(o.facade.GetImageInfo(1, &info), 0);
    EXPECT_EQ(info.rect, Rect(0, 8, 4, 16));
    EXPECT_EQ(info.perImageValue, 5u);
    TileRecord tile;
    ASSERT_EQ(o.facade.GetTileRect(1, 0, &tile), 0);
    EXPECT_EQ(tile.rect, Rect(0, 0, 4, 8));  // in the image's own coordinates
    EXPECT_EQ(tile.method, MethodAdam7);
    ASSERT_EQ(o.facade.GetImageInfo(0, &info), 0);
    EXPECT_EQ(info.perImageValue, 3u);
    EXPECT_EQ(info.rect, Rect(0, 0, 8, 8));
    EXPECT_EQ(info.format.model, ModelGray8);
    ASSERT_EQ(o.facade.GetTileRect(0, 0, &tile), 0);
    EXPECT_EQ(tile.rect, Rect(0, 0, 8, 8));
    EXPECT_EQ(tile.paddedHeight, 8u);
  }
}

// With the stream's position set at the end of the bytes, a matching start shorter than 8 bytes
// gives 3, and 8 or more give 0. A ninth byte does not change the answer. A changed third byte
// gives 4 as soon as it is present, even with only 5 bytes.
TEST(ContainerReader, ProbeTellsAShortStartFromAForeignOne) {
  const Bytes sig = {'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0A, 0x00};
  const struct { std::size_t n; std::uint8_t change; int status; } cases[] = {
      {0, 0, 3}, {3, 0, 3}, {4, 0, 3}, {7, 0, 3}, {8, 0, 0}, {9, 0, 0}, {9, 'x', 4}, {5, 'x', 4}};
  for (const auto& c : cases) {
    Bytes b(sig.begin(), sig.begin() + static_cast<std::ptrdiff_t>(c.n));
    if (c.change && c.n > 2) b[2] = c.change;
    MemoryStream s(b.data(), static_cast<std::int32_t>(b.size()));
    s.position = static_cast<std::int32_t>(b.size());
    EXPECT_EQ(ProbeVxlgSignature(s), c.status) << c.n;
  }
}

// Before any Open, the file info asks for more data and the lengths read 0. Afterwards, image 1,
// image -1, tile 4, plane 1 of a tile, tile 9 and file keyed record 1 all lie beyond the
// multi-tile file and give 4.
TEST(ContainerReader, QueriesBeforeOpenAndOutOfRangeIndicesAreRefused) {
  VxlFileFacade facade;
  FileInfoRecord file;
  EXPECT_EQ(facade.GetFileInfo(&file), 3);
  EXPECT_FALSE(facade.IsOpen());
  EXPECT_EQ(facade.GetLayer0Length(), 0u);
  EXPECT_EQ(facade.GetDataSize(), 0u);

  Opened o(fixtures::MultiTile().expected);
  ImageInfoRecord info;
  TileRecord tile;
  GrowableMemoryStream sink;
  std::uint32_t key = 0, size = 0;
  EXPECT_EQ(o.facade.GetImageInfo(1, &info), 4);
  EXPECT_EQ(o.facade.GetImageInfo(-1, &info), 4);
  EXPECT_EQ(o.facade.GetTileRect(0, 4, &tile), 4);
  EXPECT_EQ(o.facade.ReadPlaneData(0, 0, 1, sink), 4);
  EXPECT_EQ(o.facade.ReadPlaneData(0, 9, 0, sink), 4);
  EXPECT_EQ(o.facade.GetKeyedRecordList(-1, 1, &key, &size), 4);
  // A good query still works afterwards.
  EXPECT_EQ(o.facade.ReadPlaneData(0, 3, 0, sink), 0);
  EXPECT_EQ(Of(sink), fixtures::MultiTile().planes[0][3][0]);
}

// The decoder keeps one input stream and opens it again as bytes arrive: a parse cut short
// leaves its end-of-data failure on the stream, and the next parse must not inherit it.
TEST(ContainerReader, EachParseStartsWithTheStreamsErrorCleared) {
  const fixtures::Fixture f = fixtures::MultiTile();
  Bytes bytes = f.expected;
  MemoryStream input(bytes.data(), 80);  // just before the image's chunk list
  VxlFileFacade facade;
  // The cut parse reports 3 and leaves that same status in input.error.
  ASSERT_EQ(facade.Open(&input), 3);
  ASSERT_EQ(input.error, 3);
  // Raising size and capacity in place makes the same stream cover the whole file, as when more
  // bytes arrive.
  input.size = input.capacity = static_cast<std::int32_t>(bytes.size());
  // A 0 here shows that the error left by the first parse did not carry over into this one.
  ASSERT_EQ(facade.Open(&input), 0);
  for (std::uint32_t t = 0; t < 4; ++t) {
    GrowableMemoryStream sink;
    ASSERT_EQ(facade.ReadPlaneData(0, t, 0, sink), 0);
    EXPECT_EQ(Of(sink), f.planes[0][t][0]) << t;
  }
}

TEST(ContainerReader, TilesArePlacedRowByRowFromTheirSizes) {
  // A 150 x 100 image in 64-pixel tiles: the last column is 22 wide, the last row 36 high.
  OneImageWriter w(6, Rect(0, 0, 100, 150), ModelIndexed, 0, MethodAdam7);
  const Rect expected[6] = {Rect(0, 0, 64, 64),   Rect(0, 64, 64, 128),   Rect(0, 128, 64, 150),
                            Rect(64, 0, 100, 64), Rect(64, 64, 100, 128), Rect(64, 128, 100, 150)};
  for (std::uint32_t t = 0; t < 6; ++t) {
    // Padded sizes round up to a multiple of 8: a 22-wide tile pads to 24, a 36-high one to 40,
    // and 64 stays 64.
    const std::uint32_t pw = (static_cast<std::uint32_t>(expected[t].Width()) + 7) & ~7u;
    const std::uint32_t ph = (static_cast<std::uint32_t>(expected[t].Height()) + 7) & ~7u;
    ASSERT_EQ(w.Tile(t, expected[t], pw, ph, {3}), 0);
  }

  Opened o(w.Output());
  ASSERT_EQ(o.status, 0);
  for (std::uint32_t t = 0; t < 6; ++t) {
    TileRecord r;
    ASSERT_EQ(o.facade.GetTileRect(0, t, &r), 0);
    EXPECT_EQ(r.rect, expected[t]) << t;
    EXPECT_EQ(r.method, MethodAdam7);
  }
  // The layout is the nominal 64 x 64 tile size, not the size of the smaller edge tiles.
  std::uint32_t maxWidth = 0, maxHeight = 0;
  ASSERT_EQ(o.facade.GetTileLayout(0, &maxWidth, &maxHeight), 0);
  EXPECT_EQ(maxWidth, 64u);
  EXPECT_EQ(maxHeight, 64u);
}

// Byte 9, the file chunk count, is raised to 2, and the three bytes inserted at offset 10 form a
// version chunk holding 7 ahead of the file's own. The reader keeps the later value, 9.
TEST(ContainerReader, TheLastChunkOfAKindWins) {
  Bytes file = fixtures::SinglePlane().expected;
  // Two version chunks: 7, then 9 (the file's own).
  file[9] = 0x02;
  const Bytes first = {0x40, 0x01, 0x07};
  file.insert(file.begin() + 10, first.begin(), first.end());
  Opened o(file);
  ASSERT_EQ(o.status, 0);
  FileInfoRecord info;
  ASSERT_EQ(o.facade.GetFileInfo(&info), 0);
  EXPECT_EQ(info.version, 9u);
}

// Record n of a list: its key and size say which it is.
std::uint32_t RecordKey(std::int32_t image, std::uint32_t n) { return 0x52000000u + std::uint32_t(image + 1) * 256 + n; }
// Sizes cycle through 0 to 22, so some records are empty. For example, image -1 record 3 gives (21
// + 0) % 23 = 21, image 0 record 3 gives (21 + 3) % 23 = 1, and image -1 record 0 is empty.
std::uint32_t RecordSize(std::int32_t image, std::uint32_t n) { return (n * 7 + std::uint32_t(image + 1) * 3) % 23; }

TEST(ContainerReader, KeyedRecordsAnswerInAnyOrder) {
  // Lists of the file and of the image, asked for forwards, backwards, alternately and again
  // after the file is opened anew.
  OneImageWriter w(1);
  // Forty records each for the file (-1) and image 0, filled with byte n for the file and n + 100
  // for the image, so a record from the wrong list or index differs in its contents.
  for (std::int32_t image : {-1, 0}) {
    for (std::uint32_t n = 0; n < 40; ++n) {
      ASSERT_EQ(w.w.AddKeyedRecord(image, RecordKey(image, n),
                                   testing::StreamOf(RecordSize(image, n), std::uint8_t(n + 100 * (image + 1)))),
                0);
    }
  }
  ASSERT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {5, 7}), 0);
  Opened o(w.Output());
  ASSERT_EQ(o.status, 0);
  struct Ask {
    std::int32_t image;
    std::uint32_t n;
  };
  // The asks walk the file's list forwards and image 0's backwards, then mix both lists in steps
  // of 3. They end by repeating the last record and jumping back to record 0.
  std::vector<Ask> asks;
  for (std::uint32_t n = 0; n < 40; ++n) asks.push_back({-1, n});
  for (std::uint32_t n = 40; n-- > 0;) asks.push_back({0, n});
  for (std::uint32_t n = 0; n < 40; n += 3) {
    asks.push_back({0, n});
    asks.push_back({-1, 39 - n});
    asks.push_back({-1, n});
  }
  asks.push_back({-1, 39});
  asks.push_back({-1, 39});
  asks.push_back({-1, 0});
  for (std::size_t a = 0; a < asks.size(); ++a) {
    const Ask& ask = asks[a];
    // Halfway through, the facade is reopened on the same input, so the remaining asks run against
    // a fresh parse.
    if (a == asks.size() / 2) {
      ASSERT_EQ(o.facade.Open(&o.input), 0);
    }
    std::uint32_t key = 0, size = 0;
    ASSERT_EQ(o.facade.GetKeyedRecordList(ask.image, ask.n, &key, &size), 0) << a;
    EXPECT_EQ(key, RecordKey(ask.image, ask.n)) << a;
    EXPECT_EQ(size, RecordSize(ask.image, ask.n)) << a;
    GrowableMemoryStream record;
    ASSERT_EQ(o.facade.ReadKeyedRecord(ask.image, ask.n, record), 0) << a;
    // The expected record is rebuilt from the size just returned, with the same fill byte the
    // writer was given.
    std::unique_ptr<ByteStream> expected(testing::StreamOf(size, std::uint8_t(ask.n + 100 * (ask.image + 1))));
    EXPECT_EQ(Of(record), Of(*static_cast<GrowableMemoryStream*>(expected.get()))) << a;
  }
  std::uint32_t key = 0, size = 0;
  // 40 is one past the file's last keyed record.
  EXPECT_EQ(o.facade.GetKeyedRecordList(-1, 40, &key, &size), 4);

  // Another file in the same facade: nothing of the first one's list is taken for it.
  OneImageWriter other(1);
  for (std::uint32_t n = 0; n < 20; ++n) {
    ASSERT_EQ(other.w.AddKeyedRecord(-1, n, testing::StreamOf(30 - n)), 0);
  }
  ASSERT_EQ(other.Tile(0, Rect(0, 0, 8, 8), 8, 8, {5, 7}), 0);
  const Bytes otherBytes = other.Output();
  MemoryStream otherInput(otherBytes.data(), static_cast<std::int32_t>(otherBytes.size()));
  // A query on the first file just before Open of the other; record 12 must then come from the new
  // file, with key 12 and size 30 - 12 = 18.
  ASSERT_EQ(o.facade.GetKeyedRecordList(-1, 10, &key, &size), 0);
  ASSERT_EQ(o.facade.Open(&otherInput), 0);
  ASSERT_EQ(o.facade.GetKeyedRecordList(-1, 12, &key, &size), 0);
  EXPECT_EQ(key, 12u);
  EXPECT_EQ(size, 18u);
}

// The indexed fixture holds two palettes, and image 0 uses the second. Index 1 is read first, so
// it must be reached by skipping palette 0 by its exact length.
TEST(ContainerReader, PalettesReadBackFixedAndTheSecondSkipsTheFirstExactly) {
  Opened o(fixtures::Indexed().expected);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.facade.GetPaletteCount(), 2u);
  Palette p;
  ASSERT_EQ(o.facade.ReadPalette(1, &p), 0);
  ASSERT_EQ(p.count, 1);
  EXPECT_EQ(p.transparentIndex, 0);
  EXPECT_EQ(p.entries[0], PaletteEntry(255, 128, 0, EntryFixed));
  ASSERT_EQ(o.facade.ReadPalette(0, &p), 0);
  ASSERT_EQ(p.count, 2);
  EXPECT_EQ(p.transparentIndex, -1);
  EXPECT_EQ(p.entries[1], PaletteEntry(4, 5, 6));
  // Only indices 0 and 1 exist.
  EXPECT_EQ(o.facade.ReadPalette(2, &p), 4);
  ImageInfoRecord info;
  ASSERT_EQ(o.facade.GetImageInfo(0, &info), 0);
  EXPECT_EQ(info.paletteIndex, 1);
  EXPECT_EQ(info.format.model, ModelIndexed);

  Opened plain(fixtures::SinglePlane().expected);
  // A file without palettes reports a count of 0 and refuses index 0.
  EXPECT_EQ(plain.facade.GetPaletteCount(), 0u);
  EXPECT_EQ(plain.facade.ReadPalette(0, &p), 4);
}

TEST(ContainerReader, AFullPaletteAndATransparentIndexBeyondItsEntries) {
  OneImageWriter w(1, Rect(0, 0, 8, 8), ModelIndexed, 0, MethodAdam7);
  // The array is never deleted here, because AddPalettes takes it over, as the leak check in the
  // last test relies on.
  auto* palettes = new (std::nothrow) Palette[2];
  palettes[0].count = 256;
  palettes[0].transparentIndex = 255;
  ASSERT_EQ(palettes[0].AllocateEntries(), 0);
  // Entry 200 holds (200, 55, 100): the second value is 255 - e and the third e / 2 rounded down.
  for (std::uint32_t e = 0; e < 256; ++e) palettes[0].entries[e] = PaletteEntry(e, 255 - e, e / 2, EntryFree);
  palettes[1].count = 3;
  palettes[1].transparentIndex = 40;  // carried along by the writer, refused as none by the reader
  ASSERT_EQ(palettes[1].AllocateEntries(), 0);
  for (std::uint32_t e = 0; e < 3; ++e) palettes[1].entries[e] = PaletteEntry(e, e, e);
  ASSERT_EQ(w.w.AddPalettes(2, palettes), 0);
  ASSERT_EQ(w.Tile(0, Rect(0, 0, 8, 8), 8, 8, {1}), 0);

  Opened o(w.Output());
  ASSERT_EQ(o.status, 0);
  Palette p;
  ASSERT_EQ(o.facade.ReadPalette(0, &p), 0);
  // 256 entries come back whole, with transparent index 255 lying inside them.
  ASSERT_EQ(p.count, 256);
  EXPECT_EQ(p.transparentIndex, 255);
  EXPECT_EQ(p.entries[200], PaletteEntry(200, 55, 100, EntryFixed));  // the flag is not stored
  ASSERT_EQ(o.facade.ReadPalette(1, &p), 0);
  EXPECT_EQ(p.count, 3);
  // 40 lies past the 3 entries, so the reader reports no transparent index, -1.
  EXPECT_EQ(p.transparentIndex, -1);
}

// A palette without entries and one of 257 entries are both refused with 4, and each array must
// still be freed by AddPalettes.
TEST(ContainerWriterPalettes, PalettesThatCannotBeStoredAreRefusedAndStillFreed) {
  OneImageWriter w(1, Rect(0, 0, 8, 8), ModelIndexed, 0, MethodAdam7);
  auto* empty = new (std::nothrow) Palette[1];  // no entries
  EXPECT_EQ(w.w.AddPalettes(1, empty), 4);
  auto* big = new (std::nothrow) Palette[1];
  // 257 is one more than the 256 entries the previous test stores and reads back.
  big->count = 257;
  ASSERT_EQ(big->AllocateEntries(), 0);
  EXPECT_EQ(w.w.AddPalettes(1, big), 4);  // the leak checker sees both arrays freed
}

}  // namespace
}  // namespace ov
