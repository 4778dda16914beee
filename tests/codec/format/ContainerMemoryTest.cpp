/*
 * Runs the writer and the reader under injected allocation failures and under a cap on block size,
 * checking that each failure comes back as a nonzero status with nothing leaked. WriteFile and the
 * reader lambda each return the first nonzero status, or 0 once their whole call sequence
 * succeeds, and they are handed to ExpectEveryAllocationFailureHandled. The reader is run over
 * every fixture, walking file info, records, the progress table, images, tiles and planes. The
 * last test opens every prefix of a 22-byte file under a one-megabyte limit.
 */
#include <gtest/gtest.h>

#include <new>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "codec/format/VxlWriterFacade.h"
#include "tests/codec/format/ContainerFixtures.h"
#include "pixels/Palette.h"
#include "tests/support/AllocationFailure.h"

namespace ov {
namespace {

// A stream of n bytes, or null when memory runs out.
ByteStream* Stream(std::uint32_t n, std::uint8_t fill) {
  // If either the object or its buffer cannot be allocated the result is null, and a half-built
  // stream is deleted first, so callers can return status 1.
  auto* s = new (std::nothrow) GrowableMemoryStream();
  if (s == nullptr) return nullptr;
  if (s->Allocate(static_cast<std::int32_t>(n))) {
    delete s;
    return nullptr;
  }
  // Bytes step by 3 from fill, written one at a time; Stream(5, 9) gives 9, 12, 15, 18, 21.
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(fill + i * 3);
    std::uint32_t one = 1;
    s->Write(&b, &one);
  }
  return s;
}

// Two images (one of four tiles, one of one), palettes, keyed records of both kinds, a
// deflatable record, a progress table, read out in pieces: every allocation of the writer in play.
int WriteFile() {
  VxlWriterFacade w;
  if (int s = w.CreateWriter()) return s;
  FileInfoRecord file;
  file.imageCount = 2;
  file.version = 9;
  if (int s = w.BeginFile(&file)) return s;
  // The two palettes have 100 and 101 entries; if an entry allocation fails, the array is freed
  // here, before AddPalettes is reached.
  auto* palettes = new (std::nothrow) Palette[2];
  if (palettes == nullptr) return 1;
  for (int i = 0; i < 2; ++i) {
    palettes[i].count = static_cast<std::uint16_t>(100 + i);
    if (int s = palettes[i].AllocateEntries()) {
      delete[] palettes;
      return s;
    }
    for (int e = 0; e < 100 + i; ++e) palettes[i].entries[e] = PaletteEntry(e, e, i);
  }
  if (int s = w.AddPalettes(2, palettes)) return s;
  ByteStream* record = Stream(300, 0);
  if (record == nullptr) return 1;
  if (int s = w.AddKeyedRecord(-1, 7, record)) return s;
  const std::uint32_t tiles[2] = {4, 1};
  for (std::uint32_t i = 0; i < 2; ++i) {
    ImageInfoRecord info;
    info.rect = Rect(0, 0, 16, 16);
    info.tileCount = tiles[i];
    info.format.Init(ModelRgb, 0);
    info.paletteIndex = -1;
    if (int s = w.SetImage(i, &info)) return s;
    ByteStream* imageRecord = Stream(5, 9);
    if (imageRecord == nullptr) return 1;
    if (int s = w.AddKeyedRecord(static_cast<std::int32_t>(i), 8, imageRecord)) return s;
    for (std::uint32_t t = 0; t < tiles[i]; ++t) {
      TileRecord r;
      // Image 0 is cut into four 8 x 8 tiles, with offsets (t % 2) * 8 and (t / 2) * 8 giving the
      // four quarters of 16 x 16; image 1 is one 16 x 16 tile.
      const std::int32_t side = tiles[i] == 4 ? 8 : 16;
      r.rect = Rect::FromOriginSize(Point{static_cast<std::int32_t>(t % 2) * side, static_cast<std::int32_t>(t / 2) * side}, side, side);
      r.paddedWidth = r.paddedHeight = static_cast<std::uint32_t>(side);
      r.planeCount = 3;
      r.method = MethodZerotree;
      if (int s = w.SetTile(i, t, &r)) return s;
      ByteStream* planes[3] = {};
      // The passes 7 + 11 + 30 add up to the 48 bytes of each plane stream.
      const std::uint32_t passes[3] = {7, 11, 30};
      const std::uint32_t* sizes[3] = {passes, passes, passes};
      const std::uint32_t counts[3] = {3, 3, 3};
      for (int p = 0; p < 3; ++p) planes[p] = Stream(48, static_cast<std::uint8_t>(p + t));
      // A null plane stream counts as status 1, and the loop below deletes whichever streams were
      // built.
      int s = planes[0] && planes[1] && planes[2] ? w.SetTilePlanes(i, t, planes, counts, sizes) : 1;
      if (s) {
        for (ByteStream* plane : planes) delete plane;  // not taken on failure
        return s;
      }
    }
  }
  std::uint32_t total = 0, layers = 0;
  if (int s = w.GetTotalSize(&total)) return s;
  if (int s = w.GetLayerCount(&layers)) return s;
  auto* table = new (std::nothrow) PointList();
  if (table == nullptr) return 1;
  int s = table->Insert(0, 0);
  // Scales layer 1's fraction to the table's 0..65535 range; a fraction of 0.5 would give 32767
  // after truncation.
  if (s == 0) s = table->Insert(static_cast<std::uint16_t>(w.GetLayerFraction(1) * 65535.0f), 30000);
  // The table is deleted here only when an insert fails, before it reaches SetProgressTable.
  if (s != 0) {
    delete table;
    return s;
  }
  if ((s = w.SetProgressTable(table))) return s;
  MemoryStream piece;
  if ((s = piece.Allocate(100))) return s;
  // Output is drained to the end so that every output step runs; the bytes themselves are thrown
  // away.
  for (;;) {
    std::uint32_t length = 100;
    if ((s = w.GetOutput(piece, &length))) return s;
    if (length == 0) return 0;
  }
}

TEST(ContainerMemory, EveryFailedAllocationOfTheWriterIsReportedWithoutLeaks) {
  testing::ExpectEveryAllocationFailureHandled(WriteFile);
}

TEST(ContainerMemory, EveryFailedAllocationOfTheReaderIsReportedWithoutLeaks) {
  // Each fixture is parsed in full from memory, with loops bounded by the counts the file reports.
  for (const fixtures::Fixture& f : fixtures::AllFixtures()) {
    SCOPED_TRACE(f.name);
    testing::ExpectEveryAllocationFailureHandled([&] {
      // The stream and the facade are built inside the lambda, so every run starts fresh.
      MemoryStream input(f.expected.data(), static_cast<std::int32_t>(f.expected.size()));
      VxlFileFacade facade;
      if (int s = facade.Open(&input)) return s;
      FileInfoRecord file;
      if (int s = facade.GetFileInfo(&file)) return s;
      std::uint32_t count = 0;
      if (int s = facade.GetKeyedRecordCount(-1, &count)) return s;
      if (facade.HasProgressTable()) {
        PointList table;
        if (int s = facade.ReadProgressTable(&table)) return s;
      }
      for (std::uint32_t i = 0; i < file.imageCount; ++i) {
        ImageInfoRecord info;
        if (int s = facade.GetImageInfo(static_cast<std::int32_t>(i), &info)) return s;
        std::uint32_t sizes[kMaxTilePlanes], w, h;
        if (int s = facade.GetMaxPlaneSizes(static_cast<std::int32_t>(i), sizes)) return s;
        if (int s = facade.GetTileLayout(static_cast<std::int32_t>(i), &w, &h)) return s;
        for (std::uint32_t t = 0; t < info.tileCount; ++t) {
          TileRecord tile;
          if (int s = facade.GetTileRect(static_cast<std::int32_t>(i), t, &tile)) return s;
          for (std::uint16_t p = 0; p < tile.planeCount; ++p) {
            GrowableMemoryStream sink;
            if (int s = facade.ReadPlaneData(static_cast<std::int32_t>(i), t, p, sink)) return s;
          }
        }
      }
      return 0;
    });
  }
}

// A deflated chunk's declared size is trusted only as far as the zlib bytes present can
// inflate: these 22 bytes declare a gigabyte for a version chunk of which three bytes are
// there. With every block above a megabyte refused, as a memory limit would, the file and
// each of its prefixes answer "incomplete" (3) or "not opened yet" (0), never "out of memory".
TEST(ContainerMemory, ADeclaredSizeAllocatesNoMoreThanTheBytesPresentCanFill) {
  const fixtures::Bytes file = fixtures::ReadFixtureFile("version-claiming-a-gigabyte.vxl");
  ASSERT_EQ(file.size(), 22u);
  // Blocks above 1 << 20 bytes are refused while limit is in scope.
  testing::LimitAllocationSize limit(1 << 20);
  // n runs from the empty prefix through all 22 bytes.
  for (std::size_t n = 0; n <= file.size(); ++n) {
    MemoryStream input(file.data(), static_cast<std::int32_t>(n));
    VxlFileFacade facade;
    const int status = facade.Open(&input);
    // Status 0 passes only for prefixes of up to 9 bytes; from 10 bytes on, only status 3 passes.
    EXPECT_TRUE(status == 3 || (status == 0 && n <= 9)) << n << " bytes: " << status;
  }
}

}  // namespace
}  // namespace ov
