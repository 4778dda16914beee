#include <gtest/gtest.h>

#include <functional>

#include "codec/format/AvailabilityMap.h"
#include "codec/format/DeflateCodec.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "pixels/Palette.h"
#include "tests/codec/format/ContainerFixtures.h"

namespace ov {
namespace {

using fixtures::Bytes;

// Replaces `count` bytes at `at` by `with` (lengths may differ).
Bytes Splice(Bytes b, std::size_t at, std::size_t count, const Bytes& with) {
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + count));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a mutated file answers to the question a row asks.
using Question = std::function<int(VxlFileFacade&)>;

int OpenStatus(VxlFileFacade&) { return -1; }  // placeholder: the Open status itself

int TileRect(VxlFileFacade& f, std::uint32_t tile) {
  TileRecord r;
  return f.GetTileRect(0, tile, &r);
}

// The zlib stream of `plain`, as the chunk writer makes it.
Bytes Deflated(const Bytes& plain) {
  MemoryStream source(plain.data(), static_cast<std::int32_t>(plain.size()));
  GrowableMemoryStream sink;
  EXPECT_EQ(DeflateStream(source, sink), 0);
  return Bytes(sink.buffer, sink.buffer + sink.size);
}

// What the availability map makes of a request for twice the image (24 x 24): its status,
// or whether the output came back whole, shrunk to nothing, or otherwise.
constexpr int kWhole = 0, kNothing = -10, kShrunk = -11;
int Reachable(VxlFileFacade& facade) {
  AvailabilityMap map;
  if (int status = map.Attach(&facade)) return status;
  map.imageIndex = 0;
  map.outputRect = map.windowRect = Rect(0, 0, 24, 24);
  Rect rect, window;
  if (int status = map.ReachableRects(&rect, &window)) return status;
  return rect == map.outputRect ? kWhole : rect.IsEmpty() ? kNothing : kShrunk;
}

struct Row {
  const char* bound;
  Bytes file;
  int expected;
  Question ask = OpenStatus;
};

// One row per bound of the readers: each place where they take a count, size, index or
// tag from the file (or an index from the caller), mutated to break that bound.
// Offsets in the fixtures (see ContainerFixtures.cpp for the layouts):
//  single-plane: 9 file chunk count, 10 version tag, 11 its length, 12 version, 14 model,
//                18 width pad, 20 method, 23 keyed chunk tag, 25 record count, 30 record length
//  single-tile:  14 model, 15 extra count, 17 width, 19 width pad, 20 height pad
//  multi-tile:   8 layer-0 length, 21 progress chunk length, 22 pair count, 23..26 top x,
//                31..34 first dy, 47 model, 50 width, 51 height, 52 tile width, 53 tile height,
//                54 tile count, 55 layer count, 56 first quota, 68..79 byte counts,
//                80 image chunk count
//  multi-image:  16 image count, 28 image 0's layer-0 bytes, 45..46 image 0's layer tables
//  indexed:      37 first palette's entry count
std::vector<Row> Rows() {
  const Bytes s = fixtures::SinglePlane().expected;
  const Bytes p = fixtures::SingleTile().expected;
  const Bytes f = fixtures::MultiTile().expected;
  const Bytes i = fixtures::MultiImage().expected;
  const Bytes max30 = {0xFF, 0xFF, 0xFF, 0xFF};  // 2^30 - 1
  auto progress = [](VxlFileFacade& facade) {
    PointList table;
    return facade.ReadProgressTable(&table);
  };
  auto keyed = [](VxlFileFacade& facade) {
    GrowableMemoryStream sink;
    return facade.ReadKeyedRecord(0, 0, sink);
  };
  auto version = [](VxlFileFacade& facade) {
    FileInfoRecord info;
    const int status = facade.GetFileInfo(&info);
    return status != 0 ? status : static_cast<int>(info.version);
  };
  auto fraction = [](VxlFileFacade& facade) {
    ImageInfoRecord info;
    const int status = facade.GetImageInfo(0, &info);
    return status != 0 ? status : info.fraction == 0.0f ? 0 : -2;
  };
  auto planeOfFirstImage = [](VxlFileFacade& facade) {
    GrowableMemoryStream sink;
    const int status = facade.ReadPlaneData(0, 0, 0, sink);
    if (status != 0) return status;
    return Bytes(sink.buffer, sink.buffer + sink.size) == fixtures::MultiImage().planes[0][0][0] ? 0 : -2;
  };
  Bytes allLayersEmpty = f;
  for (std::size_t at : {69, 70, 72, 73, 75, 76, 78, 79}) allLayersEmpty[at] = 0;
  // Image 0 of the multi-image file with a one-child table of one layer instead of "00 0A":
  // one byte longer, which the list's table for image 0's layer 0 accounts for.
  const Bytes layeredSingleChild = Splice(Splice(i, 45, 2, {0x01, 0x10, 0x0A}), 28, 1, {0x0F});
  const Bytes twoBytes = Deflated({0x09, 0x00});  // a version chunk's payload that will declare one byte
  // Version 9 deflated, without the last byte of the stream's checksum.
  Bytes nine = Deflated({0x09});
  nine.pop_back();
  return {
      {"signature letters", Splice(s, 1, 1, {'Y'}), 4},
      {"signature tail", Splice(s, 6, 1, {0x88}), 4},
      {"signature cut", Bytes(s.begin(), s.begin() + 3), 3},
      {"layer-0 length beyond the file", Splice(s, 8, 1, {0x7F}), 0},
      {"file chunk of an unknown kind", Splice(s, 10, 1, {'A'}), 4},
      {"chunk count beyond the chunks", Splice(s, 9, 1, {0x7F}), 4},
      {"palettes chunk in a plane header", Splice(s, 23, 1, {0x31}), 4},
      {"palettes chunk in an image header", Splice(f, 80, 1, {0x01, 0x31, 0x00}), 4},
      {"deflated chunk shorter than its size field", Splice(s, 10, 2, {0xC0, 0x00}), 4},
      {"deflated chunk claiming more than its bytes can inflate to", Splice(s, 10, 3, {0xC0, 0x01, 0x7F}), 4},
      {"deflated chunk with a corrupt zlib stream", Splice(s, 10, 3, {0xC0, 0x03, 0x01, 0x00, 0x00}), 4},
      {"deflated chunk whose stream ends before its size", Splice(s, 10, 3, {0xC0, 0x01, 0x05}), 4},
      {"deflated chunk without the last byte of its checksum",
       Splice(s, 10, 3, Bytes{0xC0, static_cast<std::uint8_t>(1 + nine.size()), 0x01} + nine), 4},
      // A gigabyte declared for the three zlib bytes present: the rest may still come.
      {"deflated chunk claiming far more than its bytes present", fixtures::ReadFixtureFile("version-claiming-a-gigabyte.vxl"),
       3},
      // The copy is sized by the declaration: it has no room for more (2, which the engine
      // reports as corrupt data).
      {"deflated chunk inflating beyond its declared size",
       Splice(s, 10, 3, Bytes{0xC0, static_cast<std::uint8_t>(1 + twoBytes.size()), 0x01} + twoBytes), 2},
      {"version above 16 bits kept whole", Splice(s, 11, 2, {0x04, 0xC9, 0x00, 0x04, 0x00}), 0x10009, version},
      {"colour model above 6", Splice(s, 14, 1, {7}), 4},
      {"plane header for a three-plane model", Splice(s, 14, 1, {4}), 4},
      {"padded size not a multiple of 8", Splice(s, 18, 1, {2}), 4},
      {"padded size 8 or more above the size", Splice(s, 18, 1, {11}), 4},
      {"padded sizes of 2^30 for an 8 x 8 tile", Splice(p, 19, 2, {0xF8, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 0xFF, 0xFF}), 4},
      {"tile without width", Splice(p, 17, 1, {0}), 4},
      {"coding method beyond 16 bits", Splice(s, 20, 1, {0xC0, 0x00, 0x04, 0x00}), 4},
      {"extra data beyond the bytes present", Splice(s, 14, 1, {0, 0x7F}), 3},
      {"extra sizes beyond any stream", Splice(p, 15, 1, Bytes{3} + max30 + max30 + max30), 4},
      {"extra count above 24", Splice(p, 15, 1, {25}), 4},
      {"image format with a colour model above 6", Splice(p, 14, 1, {7}), 4},
      {"image format's extra data beyond the bytes present", Splice(p, 15, 1, {1, 0xBF, 0xFF}), 3},
      {"image format without planes", Splice(f, 47, 1, {0}), 4},
      {"tile without planes", Splice(p, 14, 2, {0, 0}), 4},
      {"tile of 25 planes", Splice(p, 14, 2, Bytes{4, 22} + Bytes(22, 0)), 4},
      {"'q' tile in an image without a nominal size", Splice(f, 52, 2, {0}), 4,
       [](VxlFileFacade& facade) { return TileRect(facade, 0); }},
      {"'q' tile whose nominal size is no padded size", Splice(f, 52, 1, {12}), 4,
       [](VxlFileFacade& facade) { return TileRect(facade, 0); }},
      {"image without tiles", Splice(f, 54, 1, {0}), 4},
      {"more tiles than the bytes present can describe", Splice(f, 54, 1, {0xBF, 0xFF}), 3},
      {"tile count beyond any stream", Splice(f, 54, 1, max30), 4},
      {"layer count 0 with several children", Splice(f, 55, 1, {0}), 4},
      {"layer count above 16", Splice(f, 55, 1, {17}), 4},
      {"layer tables longer than the bytes present", Splice(f, 55, 1, {16}), 3},
      {"one child's table with layers, read as such", layeredSingleChild, 0, planeOfFirstImage},
      {"quota 0", Splice(f, 56, 1, {0}), 4},
      {"quota below 4", Splice(f, 56, 1, {3}), 4},
      {"quota above 256", Splice(f, 56, 1, {0x81, 0x04}), 4},
      {"byte counts beyond any stream", Splice(Splice(f, 72, 1, max30), 69, 1, max30), 4},
      {"no declared data: fraction 0, not a division by zero", allLayersEmpty, 0, fraction},
      {"tile of another plane count than its image",
       Bytes{'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0A, 0x1A, 0x00,
             0x46, 0x01, 0x00, 0x00, 0x08, 0x08, 0x00, 0x01, 0x00, 0x14, 0x00,  // gray 'F', one tile of 20 bytes
             0x50, 0x04, 0x00, 0x00, 0x08, 0x08, 0x00, 0x00, 0x01,              // an RGB 'P' tile
             0x01, 0x04, 0x04, 0x04, 0x01, 0x01, 0x01, 0x00, 0xA0, 0xB0, 0xC0},
       4, [](VxlFileFacade& facade) { return TileRect(facade, 0); }},
      {"tile leaving the image", Splice(f, 50, 1, {10}), 4, [](VxlFileFacade& facade) { return TileRect(facade, 1); }},
      {"tile leaving the image by one column", Splice(f, 50, 1, {11}), 4,
       [](VxlFileFacade& facade) { return TileRect(facade, 1); }},
      {"tile leaving the image by one row", Splice(f, 51, 1, {11}), 4,
       [](VxlFileFacade& facade) { return TileRect(facade, 2); }},
      {"image list without images", Splice(i, 16, 1, {0}), 4},
      // The single-plane file's 27 bytes of 'S' header and data as the one child of a list.
      {"image list of one image", Splice(s, 13, 0, {'I', 0x05, 0x03, 0x01, 0x00, 0x00, 0x1B}), 4},
      {"more images than the bytes present can hold", Splice(i, 16, 1, {0xBF, 0xFF}), 3},
      {"progress table without pairs", Splice(f, 22, 1, {0}), 4, progress},
      {"progress table with a top x of 0", Splice(Splice(f, 23, 4, {0}), 21, 1, {0x12}), 4, progress},
      {"progress table with more pairs than points exist", Splice(Splice(f, 22, 1, {0xC0, 0x00, 0x04, 0x00}), 21, 1, {0x18}), 4,
       progress},
      {"progress table with contradicting points", Splice(Splice(f, 31, 4, {0}), 21, 1, {0x12}), 52, progress},
      {"keyed record longer than its payload", Splice(s, 30, 1, {0x10}), 4, keyed},
      {"keyed record skipped past its payload", Splice(Splice(s, 30, 1, {0x10}), 25, 1, {0x02}), 4,
       [](VxlFileFacade& facade) {
         GrowableMemoryStream sink;
         return facade.ReadKeyedRecord(0, 1, sink);
       }},
      {"palette skipped past its payload", Splice(fixtures::Indexed().expected, 37, 1, {0x20}), 4,
       [](VxlFileFacade& facade) {
         Palette palette;
         return facade.ReadPalette(1, &palette);
       }},
      {"plane sizes asked for fewer bytes than the children's data starts at", f, 0, [](VxlFileFacade& facade) {
         const VxlImageReader& image = facade.reader->imageList.image;
         std::uint32_t sizes[4] = {9, 9, 9, 9};
         const int status = image.directory->AvailableSizes(sizes, image.directory->dataOffset - 1);
         return status != 0 ? status : static_cast<int>(sizes[0] + sizes[1] + sizes[2] + sizes[3]);
       }},
      {"plane bytes into a sink without room for them", p, 2, [](VxlFileFacade& facade) {
         MemoryStream sink;
         EXPECT_EQ(sink.Allocate(10), 0);
         return facade.ReadPlaneData(0, 0, 0, sink);
       }},
      {"availability of a complete file", f, kWhole, Reachable},
      {"availability with fewer bytes than layer 0", Splice(f, 8, 1, {0xBF, 0x0F}), kNothing, Reachable},
      {"availability with nothing declared after layer 0", allLayersEmpty, kWhole, Reachable},
      {"availability of an image without area", Splice(f, 50, 1, {0}), kWhole, Reachable},
      // Indices that come from the caller rather than the file.
      {"image index beyond the file", i, 4, [](VxlFileFacade& facade) {
         ImageInfoRecord info;
         return facade.GetImageInfo(2, &info);
       }},
      {"tile index beyond the image", f, 4, [](VxlFileFacade& facade) { return TileRect(facade, 4); }},
      {"plane index beyond the tile", p, 4, [](VxlFileFacade& facade) {
         GrowableMemoryStream sink;
         return facade.ReadPlaneData(0, 0, 3, sink);
       }},
      {"palette index beyond the chunk", fixtures::Indexed().expected, 4, [](VxlFileFacade& facade) {
         Palette palette;
         return facade.ReadPalette(2, &palette);
       }},
      {"keyed record number beyond the chunk", s, 4, [](VxlFileFacade& facade) {
         GrowableMemoryStream sink;
         return facade.ReadKeyedRecord(0, 1, sink);
       }},
  };
}

TEST(ContainerMutation, EveryBoundOfTheReaders) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.bound);
    Bytes copy = row.file;
    MemoryStream input(copy.data(), static_cast<std::int32_t>(copy.size()));
    // A failure that an earlier parse left on the stream must not count against this one.
    input.error = 3;
    VxlFileFacade facade;
    const int opened = facade.Open(&input);
    const int answer = row.ask(facade);
    EXPECT_EQ(answer == -1 ? opened : answer, row.expected);
    if (answer != -1) {
      EXPECT_EQ(opened, 0);
    }
  }
}

}  // namespace
}  // namespace ov
