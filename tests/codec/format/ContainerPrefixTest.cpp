/*
 * Feeds the reader every truncation of each fixture and checks the status Open gives at each
 * length. Once the headers are complete, it asks every query and requires each to answer 0 or 3,
 * the "more data needed" status; plane bytes read back must be a prefix of the fixture's own. A
 * second test reopens one facade on a buffer that grows seven bytes at a time, reading a plane
 * after each open. A final open of the whole file must then give that plane's exact bytes, so
 * state kept from the short parses cannot spoil the complete one.
 */
#include <gtest/gtest.h>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/StreamWindow.h"
#include "codec/format/VxlFileFacade.h"
#include "tests/codec/format/ContainerFixtures.h"

namespace ov {
namespace {

using fixtures::Bytes;

// True when part is no longer than whole and matches its first bytes; an empty part counts as a
// prefix of anything, including an empty whole.
bool IsPrefix(const Bytes& part, const Bytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Every prefix of a file: the statuses of a file cut short, and every question answered
// with 0 or "more data needed", plane bytes always a prefix of the real ones.
TEST(ContainerPrefix, EveryPrefixOfEveryFixture) {
  for (const fixtures::Fixture& f : fixtures::AllFixtures()) {
    const std::size_t listEnd = f.chunkListEnd;
    // n runs from 0 up to and including the full size, so both the empty input and the whole file
    // are opened.
    for (std::size_t n = 0; n <= f.expected.size(); ++n) {
      SCOPED_TRACE(f.name + " cut at " + std::to_string(n));
      // A fresh copy of exactly n bytes: the sanitizer sees any read past the cut.
      std::vector<std::uint8_t> cut(f.expected.begin(), f.expected.begin() + static_cast<std::ptrdiff_t>(n));
      MemoryStream input(cut.data(), static_cast<std::int32_t>(n));
      VxlFileFacade facade;
      const int status = facade.Open(&input);
      // Fewer than 8 bytes cannot hold the whole signature, so Open asks for more data and nothing
      // is open.
      if (n < 8) {
        EXPECT_EQ(status, 3);
        EXPECT_FALSE(facade.IsOpen());
        continue;
      }
      // With exactly 8 bytes Open answers 0 yet the facade stays closed, and the layer-0 length is
      // 0 because its byte at offset 8 is not yet present.
      if (n == 8) {
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(facade.IsOpen());
        EXPECT_EQ(facade.GetLayer0Length(), 0u);
        continue;
      }
      // From 9 bytes on, the layer-0 length is the single byte at offset 8.
      EXPECT_EQ(facade.GetLayer0Length(), f.expected[8]);
      // Below the end of the file's chunk list Open still reports 3 and leaves the facade closed;
      // from listEnd on it is open even when later headers are missing.
      if (n < listEnd) {
        EXPECT_EQ(status, 3);
        EXPECT_FALSE(facade.IsOpen());
        continue;
      }
      EXPECT_TRUE(facade.IsOpen());
      // Between listEnd and headersEnd the facade is open, but the data size is still 0 and even
      // the file info asks for more data.
      if (n < f.headersEnd) {
        EXPECT_EQ(status, 3);
        EXPECT_EQ(facade.GetDataSize(), 0u);
        FileInfoRecord file;
        EXPECT_EQ(facade.GetFileInfo(&file), 3);
        continue;
      }
      ASSERT_EQ(status, 0);
      EXPECT_EQ(facade.GetDataSize(), f.expected.size());
      // A query may answer 3 when the data it needs lies past the cut, so an image whose info is
      // not yet readable is skipped rather than failing the test.
      for (std::size_t i = 0; i < f.planes.size(); ++i) {
        const std::int32_t image = static_cast<std::int32_t>(i);
        ImageInfoRecord info;
        int s = facade.GetImageInfo(image, &info);
        ASSERT_TRUE(s == 0 || s == 3) << s;
        if (s != 0) continue;
        std::uint32_t sizes[kMaxTilePlanes];
        s = facade.GetMaxPlaneSizes(image, sizes);
        EXPECT_TRUE(s == 0 || s == 3) << s;
        std::uint32_t w, h;
        s = facade.GetTileLayout(image, &w, &h);
        EXPECT_TRUE(s == 0 || s == 3) << s;
        for (std::uint32_t t = 0; t < info.tileCount; ++t) {
          TileRecord tile;
          s = facade.GetTileRect(image, t, &tile);
          EXPECT_TRUE(s == 0 || s == 3) << s;
          // Plane counts come from the fixture, not from the tile record, which may be unreadable
          // at this cut; a read that answers 0 must give a prefix of the real bytes, never
          // different ones.
          for (std::uint16_t p = 0; p < f.planes[i][t].size(); ++p) {
            GrowableMemoryStream sink;
            s = facade.ReadPlaneData(image, t, p, sink);
            EXPECT_TRUE(s == 0 || s == 3) << s;
            if (s == 0) {
              EXPECT_TRUE(IsPrefix(Bytes(sink.buffer, sink.buffer + sink.size), f.planes[i][t][p]))
                  << "image " << i << " tile " << t << " plane " << p;
            }
          }
        }
        // Keyed-record counts are asked per image here and, after the loop, for the file with
        // index -1.
        std::uint32_t count = 0;
        s = facade.GetKeyedRecordCount(image, &count);
        EXPECT_TRUE(s == 0 || s == 3) << s;
      }
      std::uint32_t count = 0;
      int s = facade.GetKeyedRecordCount(-1, &count);
      EXPECT_TRUE(s == 0 || s == 3) << s;
      if (facade.HasProgressTable()) {
        PointList table;
        s = facade.ReadProgressTable(&table);
        EXPECT_TRUE(s == 0 || s == 3) << s;
      }
    }
  }
}

// The same prefixes of the complete file, but now with everything present: re-opening a
// growing input, as the decoder does, ends with the complete answers.
TEST(ContainerPrefix, ReopeningAGrowingInputReachesTheCompleteFile) {
  const fixtures::Fixture f = fixtures::MultiTile();
  Bytes buffer(f.expected.size());
  VxlFileFacade facade;
  for (std::size_t n = 0; n <= f.expected.size(); n += 7) {
    std::copy(f.expected.begin(), f.expected.begin() + static_cast<std::ptrdiff_t>(n), buffer.begin());
    MemoryStream input(buffer.data(), static_cast<std::int32_t>(n));
    // Statuses are ignored because short opens are expected to fail; only the state they leave in
    // the facade matters for the final open.
    facade.Open(&input);
    GrowableMemoryStream sink;
    facade.ReadPlaneData(0, 2, 0, sink);
  }
  // The complete open runs on a separate stream over the fixture's own bytes.
  MemoryStream input(f.expected.data(), static_cast<std::int32_t>(f.expected.size()));
  ASSERT_EQ(facade.Open(&input), 0);
  GrowableMemoryStream sink;
  ASSERT_EQ(facade.ReadPlaneData(0, 2, 0, sink), 0);
  EXPECT_EQ(Bytes(sink.buffer, sink.buffer + sink.size), f.planes[0][2][0]);
}

}  // namespace
}  // namespace ov
