/*
 * Builds five hand-computed VXLG files two ways. Each public fixture function lays out the
 * expected bytes with Cat over byte literals and Run and Slice of the plane data, while a matching
 * private FileInput describes the same file as writer input, with the same plane constants feeding
 * both sides. WriteInput replays a FileInput through VxlWriterFacade in a fixed order: BeginFile,
 * palettes, file records, then per image SetImage, image records, SetTile and SetTilePlanes, then
 * the size queries and the progress table, and it drains the output in pieces. Write picks the
 * FileInput by fixture name, so Write(f.name) can be compared with f.expected.
 */
#include "tests/codec/format/ContainerFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <new>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlWriterFacade.h"
#include "pixels/Palette.h"

namespace ov::fixtures {
namespace {

// Bytes count up from first and wrap past 255 through the uint8_t cast; Run(0x80, 45) gives 0x80
// through 0xAC.
Bytes Run(std::uint8_t first, std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// Appends the parts in order; empty parts add nothing.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Copies the half-open range [from, to), with no bound checked, so callers keep to <= b.size();
// Slice(p0, 10, 30) is the 20 bytes at offsets 10 through 29.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// Every expected file below opens with these eight bytes.
const Bytes kSignature = {0x56, 0x58, 0x4C, 0x47, 0x0D, 0x0A, 0x89, 0x0A};
const Bytes kVersionOnly = {0x01, 0x40, 0x01, 0x09};  // one chunk: '@', 1 byte, version 9
constexpr std::uint32_t kRecordKey = 0x6F763223;     // stored as 23 32 76 6F

// Writes b into a new growable stream, expecting status 0, and hands the pointer on to a writer
// call without freeing it here.
ByteStream* StreamOf(const Bytes& b) {
  auto* s = new (std::nothrow) GrowableMemoryStream();
  std::uint32_t length = static_cast<std::uint32_t>(b.size());
  EXPECT_EQ(s->Write(b.data(), &length), 0);
  return s;
}

// One tile as writer input; its planes go to SetTilePlanes in this order.
struct TileInput {
  Rect rect;
  std::uint32_t paddedWidth, paddedHeight;
  std::uint16_t method;
  std::vector<PlaneInput> planes;
};

// Fixture inputs fill this positionally as {rect, model, palette, perImageValue, tiles, records},
// so the field order must not change; palette -1 means no palette.
struct ImageInput {
  Rect rect;
  std::uint8_t model;
  std::int32_t palette;
  std::uint32_t perImageValue;
  std::vector<TileInput> tiles;
  std::vector<std::pair<std::uint32_t, Bytes>> records;
};

// A transparent index of -1 means none, as in the first palette of IndexedInput.
struct PaletteInput {
  Bytes rgb;  // three bytes per entry
  std::int16_t transparent;
};

// Sequence fields stay 0 unless an input sets them; records here are file-level and go to the
// writer with image index -1.
struct FileInput {
  std::uint32_t sequenceFlag = 0, sequenceValue = 0;
  std::vector<PaletteInput> palettes;
  std::vector<ImageInput> images;
  std::vector<std::pair<std::uint32_t, Bytes>> records;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> progress;
};

// Each writer call is wrapped in EXPECT_EQ(..., 0), so a failing call is reported but the run goes
// on and returns whatever output the writer still gives.
Bytes WriteInput(const FileInput& input) {
  VxlWriterFacade w;
  EXPECT_EQ(w.CreateWriter(), 0);
  FileInfoRecord file;
  file.imageCount = static_cast<std::uint32_t>(input.images.size());
  // Version 9 is the 0x09 that closes each version chunk in the expected bytes.
  file.version = 9;
  file.sequenceFlag = input.sequenceFlag;
  file.sequenceValue = input.sequenceValue;
  EXPECT_EQ(w.BeginFile(&file), 0);
  if (!input.palettes.empty()) {
    auto* palettes = new (std::nothrow) Palette[input.palettes.size()];
    for (std::size_t i = 0; i < input.palettes.size(); ++i) {
      const PaletteInput& pal = input.palettes[i];
      // The entry count is rgb.size() / 3, so {1, 2, 3, 4, 5, 6} gives two entries.
      palettes[i].count = static_cast<std::uint16_t>(pal.rgb.size() / 3);
      palettes[i].transparentIndex = pal.transparent;
      EXPECT_EQ(palettes[i].AllocateEntries(), 0);
      for (std::uint16_t e = 0; e < palettes[i].count; ++e)
        palettes[i].entries[e] = PaletteEntry(pal.rgb[3 * e], pal.rgb[3 * e + 1], pal.rgb[3 * e + 2]);
    }
    EXPECT_EQ(w.AddPalettes(static_cast<std::uint32_t>(input.palettes.size()), palettes), 0);
  }
  // File records are added before any image is set.
  for (const auto& r : input.records) EXPECT_EQ(w.AddKeyedRecord(-1, r.first, StreamOf(r.second)), 0);
  for (std::uint32_t i = 0; i < input.images.size(); ++i) {
    const ImageInput& im = input.images[i];
    ImageInfoRecord info;
    info.rect = im.rect;
    info.tileCount = static_cast<std::uint32_t>(im.tiles.size());
    info.format.Init(im.model, 0);
    info.paletteIndex = im.palette;
    info.perImageValue = im.perImageValue;
    // SetImage comes before that image's records and tiles, and SetTile before SetTilePlanes for
    // the same tile.
    EXPECT_EQ(w.SetImage(i, &info), 0);
    for (const auto& r : im.records) EXPECT_EQ(w.AddKeyedRecord(static_cast<std::int32_t>(i), r.first, StreamOf(r.second)), 0);
    for (std::uint32_t t = 0; t < im.tiles.size(); ++t) {
      const TileInput& ts = im.tiles[t];
      TileRecord tr;
      tr.rect = ts.rect;
      tr.paddedWidth = ts.paddedWidth;
      tr.paddedHeight = ts.paddedHeight;
      tr.planeCount = static_cast<std::uint16_t>(ts.planes.size());
      tr.method = ts.method;
      EXPECT_EQ(w.SetTile(i, t, &tr), 0);
      // sizes holds pointers into each PlaneInput's passes, and counts[k] says how many pass sizes
      // sizes[k] points to; both stay valid through the SetTilePlanes call.
      std::vector<ByteStream*> streams;
      std::vector<std::uint32_t> counts;
      std::vector<const std::uint32_t*> sizes;
      for (const PlaneInput& p : ts.planes) {
        streams.push_back(StreamOf(p.data));
        counts.push_back(static_cast<std::uint32_t>(p.passes.size()));
        sizes.push_back(p.passes.data());
      }
      EXPECT_EQ(w.SetTilePlanes(i, t, streams.data(), counts.data(), sizes.data()), 0);
    }
  }
  // The total size and layer count are asked for before the progress table and the output, and
  // their values are not checked.
  std::uint32_t total = 0, layers = 0;
  EXPECT_EQ(w.GetTotalSize(&total), 0);
  EXPECT_EQ(w.GetLayerCount(&layers), 0);
  // An empty progress list adds no table at all, which WriteMultiTileWithTable relies on.
  if (!input.progress.empty()) {
    auto* list = new (std::nothrow) PointList();
    for (const auto& p : input.progress) EXPECT_EQ(list->Insert(p.first, p.second), 0);
    EXPECT_EQ(w.SetProgressTable(list), 0);
  }
  // Read out in pieces, as the engine does.
  Bytes out;
  // One 50-byte buffer is reused for each piece; only the length reported back is appended, and a
  // length of 0 ends the loop.
  MemoryStream piece;
  EXPECT_EQ(piece.Allocate(50), 0);
  for (;;) {
    std::uint32_t length = 50;
    EXPECT_EQ(w.GetOutput(piece, &length), 0);
    if (length == 0) break;
    out.insert(out.end(), piece.buffer, piece.buffer + length);
  }
  return out;
}

// ---- 'S': one plane ----
const PlaneInput kSPlane{{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, {2, 4}};

// Rect takes top, left, bottom, right, as the expected 0x05, 0x03 width and height show; the one
// tile is padded to 8 x 8, and its plane's passes 2 and 4 cover all 6 bytes.
FileInput SinglePlaneInput() {
  FileInput f;
  f.images.push_back({Rect(0, 0, 3, 5), 1, -1, 0, {{Rect(0, 0, 3, 5), 8, 8, 1, {kSPlane}}}, {{0x41424344, {1, 2, 3}}}});
  return f;
}

// ---- 'P': one tile, three planes ----
PlaneInput PPlane(int p) {
  // Plane 0 is 70 bytes in passes 10, 20, 40; planes 1 and 2 are 45 bytes in passes 5, 10, 30,
  // starting at 0x80 and 0xC0 so that their bytes differ.
  if (p == 0) return {Run(0x00, 70), {10, 20, 40}};
  return {Run(p == 1 ? 0x80 : 0xC0, 45), {5, 10, 30}};
}

FileInput SingleTileInput() {
  FileInput f;
  f.images.push_back({Rect(0, 0, 8, 8), 4, -1, 0, {{Rect(0, 0, 8, 8), 8, 8, 1, {PPlane(0), PPlane(1), PPlane(2)}}}, {}});
  return f;
}

// ---- 'F': four tiles ----
const PlaneInput kFPlanes[4] = {
    {Run(0x10, 8), {3, 5}}, {Run(0x20, 4), {2, 2}}, {Run(0x30, 8), {2, 6}}, {Run(0x40, 2), {1, 1}}};

// The four tiles cover the 12 x 12 image as 8 x 8, then 4 x 8 to its right, 8 x 4 below, and 4 x 4
// in the corner; each plane's length is the sum of its passes (8 = 3 + 5, 4 = 2 + 2, 8 = 2 + 6, 2
// = 1 + 1).
FileInput MultiTileInput() {
  FileInput f;
  f.images.push_back({Rect(0, 0, 12, 12), 1, -1, 0,
                      {{Rect(0, 0, 8, 8), 8, 8, 1, {kFPlanes[0]}},
                       {Rect(0, 8, 8, 12), 8, 8, 1, {kFPlanes[1]}},
                       {Rect(8, 0, 12, 8), 8, 8, 1, {kFPlanes[2]}},
                       {Rect(8, 8, 12, 12), 8, 8, 1, {kFPlanes[3]}}},
                      {}});
  f.records.push_back({kRecordKey, {0xEE, 0xFF}});
  // Both ends of the 16-bit range are included; WriteMultiTileWithTable swaps this list for its
  // own.
  f.progress = {{0, 0}, {30000, 20000}, {65535, 65535}};
  return f;
}

// ---- 'I': two images ----
const PlaneInput kIPlanes[2] = {{Run(0x50, 5), {5}}, {Run(0x60, 3), {3}}};

FileInput MultiImageInput() {
  FileInput f;
  // Flag 1 and value 7 reach the 'I' header together with the per-image values 3 and 5.
  f.sequenceFlag = 1;
  f.sequenceValue = 7;
  f.images.push_back({Rect(0, 0, 8, 8), 1, -1, 3, {{Rect(0, 0, 8, 8), 8, 8, 0x1001, {kIPlanes[0]}}}, {}});
  // This image sits at left 8, which makes the canvas 16 x 8, while its tile rect starts at 0, 0.
  f.images.push_back({Rect(0, 8, 4, 16), 1, -1, 5, {{Rect(0, 0, 4, 8), 8, 8, 0x1001, {kIPlanes[1]}}}, {}});
  return f;
}

// ---- indexed 'S' with palettes ----
const PlaneInput kIndexedPlane{{0x78, 0x9C, 0x01}, {3}};

FileInput IndexedInput() {
  FileInput f;
  // The image uses palette 1, the single-entry one with transparent index 0.
  f.palettes = {{{1, 2, 3, 4, 5, 6}, -1}, {{255, 128, 0}, 0}};
  f.images.push_back({Rect(0, 0, 2, 2), 3, 1, 0, {{Rect(0, 0, 2, 2), 8, 8, 0x1001, {kIndexedPlane}}}, {}});
  f.records.push_back({0x41424344, {0x5A}});
  f.progress = {{0, 0}, {65535, 65535}};
  return f;
}

}  // namespace

Fixture SinglePlane() {
  Fixture f;
  f.name = "single-plane.vxl";
  f.expected = Cat({kSignature,
                    {0x22},  // layer-0 length 34: everything before the plane data
                    kVersionOnly,
                    // 'S', gray, no palette, 5 x 3 padded by 3 and 5 to 8 x 8, zerotree, 6 bytes
                    {0x53, 0x01, 0x00, 0x05, 0x03, 0x03, 0x05, 0x01, 0x06},
                    // the image's keyed record: 1 chunk 'p' of 9 bytes: 1 record, key, 3 bytes
                    {0x01, 0x70, 0x09, 0x01, 0x44, 0x43, 0x42, 0x41, 0x03, 0x01, 0x02, 0x03},
                    kSPlane.data});
  // 13 = 8 signature bytes + 1 length byte + the 4 bytes of kVersionOnly.
  f.chunkListEnd = 13;
  // 34 = 13 + the 9-byte 'S' header + the 12-byte record chunk, which matches the layer-0 length
  // 0x22; the 6 plane bytes follow.
  f.headersEnd = 34;
  // The reader must return kSPlane's 6 bytes whole, not split by pass.
  f.planes = {{{kSPlane.data}}};
  return f;
}

Fixture SingleTile() {
  Fixture f;
  f.name = "single-tile.vxl";
  const Bytes p0 = PPlane(0).data, p1 = PPlane(1).data, p2 = PPlane(2).data;
  // In each cycle the bytes go plane by plane: layer 0 takes the first passes (10, 5, 5), layer 1
  // the second passes (20, 10, 10), and layer 2 cuts the last passes (40, 30, 30) into pieces of
  // 19, 19, 2 and 14, 14, 2.
  f.expected = Cat({kSignature,
                    {0x2A},  // layer-0 length 42 = 9 + 4 + the 29 bytes of the 'P' header
                    kVersionOnly,
                    // 'P', RGB, no extras, no palette, 8 x 8 unpadded, zerotree
                    {0x50, 0x04, 0x00, 0x00, 0x08, 0x08, 0x00, 0x00, 0x01},
                    // 3 layers; quotas 22 24 19 / 11 12 14 / 11 12 14 (averages 7, 13, 33)
                    {0x03, 0x16, 0x18, 0x13, 0x0B, 0x0C, 0x0E, 0x0B, 0x0C, 0x0E},
                    {0x0A, 0x14, 0x28, 0x05, 0x0A, 0x1E, 0x05, 0x0A, 0x1E},
                    {0x00},  // no chunks
                    // layer 0: one cycle; layer 1: one cycle; layer 2: three cycles
                    Slice(p0, 0, 10), Slice(p1, 0, 5), Slice(p2, 0, 5),
                    Slice(p0, 10, 30), Slice(p1, 5, 15), Slice(p2, 5, 15),
                    Slice(p0, 30, 49), Slice(p1, 15, 29), Slice(p2, 15, 29),
                    Slice(p0, 49, 68), Slice(p1, 29, 43), Slice(p2, 29, 43),
                    Slice(p0, 68, 70), Slice(p1, 43, 45), Slice(p2, 43, 45)});
  f.chunkListEnd = 13;
  // 42 = 13 + the 29 bytes of the 'P' header: 9 + 10 + 9 + 1.
  f.headersEnd = 42;
  f.planes = {{{p0, p1, p2}}};
  return f;
}

Fixture MultiTile() {
  Fixture f;
  f.name = "multi-tile.vxl";
  f.expected = Cat({kSignature,
                    {0x6D},  // layer-0 length 109: through the last tile header
                    // keyed records, progress table, version
                    {0x03},
                    {0x70, 0x08, 0x01, 0x23, 0x32, 0x76, 0x6F, 0x02, 0xEE, 0xFF},
                    // 'P' chunk of 21 bytes: 2 pairs below the top x 65535; (35535, 45535), (30000, 20000)
                    {0x50, 0x15, 0x02, 0xFF, 0xFF, 0x03, 0x00, 0xCF, 0x2B, 0x02, 0x00, 0xDF, 0xC7, 0x02, 0x00,
                     0xF0, 0xD4, 0x01, 0x00, 0xE0, 0x38, 0x01, 0x00},
                    {0x40, 0x01, 0x09},
                    // 'F', gray, no palette, 12 x 12, nominal tiles 8 x 8, 4 tiles
                    {0x46, 0x01, 0x00, 0x00, 0x0C, 0x0C, 0x08, 0x08, 0x04},
                    // 3 layers; quotas per tile: 9 24 20 / 18 16 8 / 18 16 24 / 18 8 4
                    {0x03, 0x09, 0x18, 0x14, 0x12, 0x10, 0x08, 0x12, 0x10, 0x18, 0x12, 0x08, 0x04},
                    // bytes per tile and layer: header, pass 0, pass 1
                    {0x04, 0x03, 0x05, 0x08, 0x02, 0x02, 0x08, 0x02, 0x06, 0x08, 0x01, 0x01},
                    {0x00},  // no image chunks
                    // layer 0: the tile headers ('q' at the nominal size, then 'p' with sizes and pads)
                    {0x71, 0x01, 0x00, 0x08},
                    {0x70, 0x04, 0x08, 0x04, 0x00, 0x01, 0x00, 0x04},
                    {0x70, 0x08, 0x04, 0x00, 0x04, 0x01, 0x00, 0x08},
                    {0x70, 0x04, 0x04, 0x04, 0x04, 0x01, 0x00, 0x02},
                    // layer 1: pass 0 of every plane; layer 2: pass 1
                    Slice(kFPlanes[0].data, 0, 3), Slice(kFPlanes[1].data, 0, 2), Slice(kFPlanes[2].data, 0, 2),
                    Slice(kFPlanes[3].data, 0, 1),
                    Slice(kFPlanes[0].data, 3, 8), Slice(kFPlanes[1].data, 2, 4), Slice(kFPlanes[2].data, 2, 8),
                    Slice(kFPlanes[3].data, 1, 2)});
  // 46 = 10 signature and length bytes + 1 chunk count + 10 record bytes + 23 progress bytes + 3
  // version bytes.
  f.chunkListEnd = 46;
  // 81 = 46 + the 9-byte 'F' header + 13 quota bytes + 12 byte counts + 1 chunk count; the 28
  // bytes of tile headers (4 + 8 + 8 + 8) then take layer 0 to 109.
  f.headersEnd = 81;
  // One image, with its four single-plane tiles in tile order.
  f.planes = {{{kFPlanes[0].data}, {kFPlanes[1].data}, {kFPlanes[2].data}, {kFPlanes[3].data}}};
  return f;
}

Fixture MultiImage() {
  Fixture f;
  f.name = "multi-image.vxl";
  f.expected = Cat({kSignature,
                    {0x3D},  // layer-0 length 61: the 'I' header and both 'f' headers
                    kVersionOnly,
                    // 'I', canvas 16 x 8, 2 images, sequence 7 with values 3 and 5
                    {0x49, 0x10, 0x08, 0x02, 0x01, 0x07, 0x03, 0x05},
                    // 3 layers; quotas 16 11 20 / 14 20 12; bytes 14 5 5 / 13 9 3
                    {0x03, 0x10, 0x0B, 0x14, 0x0E, 0x14, 0x0C, 0x0E, 0x05, 0x05, 0x0D, 0x09, 0x03},
                    // layer 0: 'f' at 0, 0, 8 x 8, nominal 8 x 8, 1 tile of 10 bytes; 'f' at 8, 0,
                    // 8 x 4, no nominal size, 1 tile of 12 bytes
                    {0x66, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x08, 0x08, 0x08, 0x01, 0x00, 0x0A, 0x00},
                    {0x66, 0x01, 0x00, 0x00, 0x08, 0x00, 0x08, 0x04, 0x00, 0x01, 0x00, 0x0C, 0x00},
                    // layer 1: the tile headers ('q'; 'p' 8 x 4 padded to 8 x 8), method 0x1001
                    {0x71, 0x81, 0x40, 0x00, 0x05},
                    {0x70, 0x08, 0x04, 0x00, 0x04, 0x81, 0x40, 0x00, 0x03},
                    // layer 2: the planes
                    kIPlanes[0].data, kIPlanes[1].data});
  f.chunkListEnd = 13;
  // Only the top 'I' header counts: 34 = 13 + 8 'I' bytes + 13 layer bytes; the two 'f' headers of
  // 14 and 13 bytes carry layer 0 on to 61.
  f.headersEnd = 34;
  f.planes = {{{kIPlanes[0].data}}, {{kIPlanes[1].data}}};
  return f;
}

Fixture Indexed() {
  Fixture f;
  f.name = "indexed.vxl";
  f.expected = Cat({kSignature,
                    {0x40},  // layer-0 length 64
                    {0x04},  // keyed records, progress table, palettes, version
                    {0x70, 0x07, 0x01, 0x44, 0x43, 0x42, 0x41, 0x01, 0x5A},
                    // one pair below the top x 65535: (65535, 65535) down to (0, 0)
                    {0x50, 0x0D, 0x01, 0xFF, 0xFF, 0x03, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0xFF, 0xFF, 0x03, 0x00},
                    // 2 palettes: 2 entries, none transparent; 1 entry, entry 0 transparent
                    {0x31, 0x0E, 0x02, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x01, 0xFF, 0x80, 0x00},
                    {0x40, 0x01, 0x09},
                    // 'S', indexed, palette 1 (stored + 1), 2 x 2 padded to 8 x 8, method 0x1001, 3 bytes
                    {0x53, 0x03, 0x02, 0x02, 0x02, 0x06, 0x06, 0x81, 0x40, 0x03, 0x00},
                    kIndexedPlane.data});
  // 53 = 10 + 1 chunk count + 9 record bytes + 15 progress bytes + 16 palette bytes + 3 version
  // bytes.
  f.chunkListEnd = 53;
  // 64 = 53 + the 11-byte 'S' header; the 3 plane bytes follow.
  f.headersEnd = 64;
  f.planes = {{{kIndexedPlane.data}}};
  return f;
}

std::vector<Fixture> AllFixtures() { return {SinglePlane(), SingleTile(), MultiTile(), MultiImage(), Indexed()}; }

// An unknown name records a non-fatal test failure and returns no bytes.
Bytes Write(const std::string& name) {
  if (name == "single-plane.vxl") return WriteInput(SinglePlaneInput());
  if (name == "single-tile.vxl") return WriteInput(SingleTileInput());
  if (name == "multi-tile.vxl") return WriteInput(MultiTileInput());
  if (name == "multi-image.vxl") return WriteInput(MultiImageInput());
  if (name == "indexed.vxl") return WriteInput(IndexedInput());
  ADD_FAILURE() << "no fixture " << name;
  return {};
}

// Only the progress table differs from MultiTileInput; an empty list leaves it out.
Bytes WriteMultiTileWithTable(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& points) {
  FileInput input = MultiTileInput();
  input.progress = points;
  return WriteInput(input);
}

// The file is read from under OV_SOURCE_DIR; a missing file gives an empty vector rather than an
// error, so callers check the size.
Bytes ReadFixtureFile(const std::string& name) {
  std::ifstream in(std::string(OV_SOURCE_DIR) + "/tests/codec/format/fixtures/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ov::fixtures
