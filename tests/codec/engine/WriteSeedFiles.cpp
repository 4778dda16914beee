// Writes the test files that seed the handle fuzz target into the folder given:
//   vxl_seed_writer tests/codec/engine/corpus/handle
#include <cstdio>
#include <string>

#include "tests/support/VxlTestFile.h"

using namespace ov;
using namespace ov::testing;

namespace {

// Writes the test file's bytes to folder/name; it returns false if writing the test file, opening
// the output, writing every byte or closing fails.
bool Save(const std::string& folder, const char* name, const TestFile& file) {
  WrittenFile written;
  if (WriteTestFile(file, &written) != 0) return false;
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(written.bytes.data(), 1, written.bytes.size(), f) == written.bytes.size();
  // The file is closed even after a short write, and both results decide the return value.
  return std::fclose(f) == 0 && ok;
}

// n bytes of i * 13 kept to 8 bits, e.g. 0, 13, 26, and for i = 20, 260 wraps to 4.
TestChunk Chunk(std::uint32_t key, std::size_t n) {
  TestChunk chunk{key, {}};
  for (std::size_t i = 0; i < n; ++i) chunk.bytes.push_back(static_cast<std::uint8_t>(i * 13));
  return chunk;
}

}  // namespace

// Takes exactly one argument, the folder, and exits with 2 otherwise. It returns 0 when every seed
// file was saved and 1 if not; `ok &&` skips the remaining saves after the first failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;

  // One 16 × 12 gray image with a progress table, a 9-byte chunk on the image and a 20-byte chunk
  // on the file.
  TestFile gray = OneImageFile(ModelGray8, 16, 12, 0, 1);
  gray.progressTable = true;
  gray.images[0].chunks.push_back(Chunk(0x49434350, 9));
  gray.chunks.push_back(Chunk(0x6F763223, 20));
  ok = ok && Save(folder, "gray-chunks-table.vxl", gray);

  TestFile rgb = OneImageFile(ModelRgb, 16, 10, 2, 2);
  rgb.tileSide = 8;
  rgb.progressTable = true;
  // Two extra planes, so two extra-data blocks, of 3 and 5 bytes.
  rgb.images[0].extraData = {Chunk(0, 3).bytes, Chunk(0, 5).bytes};
  ok = ok && Save(folder, "rgb-tiles-extras.vxl", rgb);

  TestFile indexed;
  indexed.images.push_back(MakeTestImage(ModelIndexed, 12, 8, 1, 3, 8));
  indexed.images[0].paletteIndex = 1;
  // Two palettes of 4 and 8 colours; the image uses the second, whose transparent index is 2.
  indexed.palettes = {MakeTestPalette(4, 1), MakeTestPalette(8, 2)};
  indexed.palettes[1].transparent = 2;
  ok = ok && Save(folder, "indexed-two-tables.vxl", indexed);

  TestFile sequence;
  sequence.sequence = true;
  sequence.sequenceValue = 5;
  sequence.images.push_back(MakeTestImage(ModelGray8, 12, 10, 0, 4));
  sequence.images.push_back(MakeTestImage(ModelGray8, 3, 2, 0, 5));
  // A second, 3 × 2 frame placed at its own rect, with its own per-image value.
  sequence.images[1].rect = Rect(2, 4, 4, 7);
  sequence.images[1].perImageValue = 9;
  ok = ok && Save(folder, "sequence.vxl", sequence);

  TestFile deep = OneImageFile(ModelGrayDeep, 9, 7, 1, 6);
  ok = ok && Save(folder, "gray12-extra.vxl", deep);

  TestFile cmyk = OneImageFile(ModelCmyk, 8, 8, 0, 7);
  // A CMYK image written with truncation on.
  cmyk.truncated = true;
  ok = ok && Save(folder, "cmyk-truncated.vxl", cmyk);

  ok = ok && Save(folder, "lab.vxl", OneImageFile(ModelLab, 10, 6, 0, 8));
  ok = ok && Save(folder, "extras-only.vxl", OneImageFile(ModelExtrasOnly, 6, 5, 2, 9));
  // A tiny picture, to be asked for at huge sizes, and one its tiles do not cover.
  ok = ok && Save(folder, "rgb-8x8.vxl", OneImageFile(ModelRgb, 8, 8, 0, 10));
  TestFile uncovered = OneImageFile(ModelGray8, 40, 24, 0, 11);
  uncovered.tileSide = 16;
  // One tile of the image is left out, so part of it has no tile covering it.
  uncovered.images[0].tilesLeftOut = 1;
  ok = ok && Save(folder, "gray-tile-left-out.vxl", uncovered);
  if (!ok) std::fprintf(stderr, "writing the seed files failed\n");
  return ok ? 0 : 1;
}
