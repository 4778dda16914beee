// Small VXLG files whose every byte was worked out by hand, and the writer calls that
// produce them. They pin the format in the writer tests, feed the reader tests, the
// prefix sweeps and the mutation table, and seed the fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov::fixtures {

using Bytes = std::vector<std::uint8_t>;

struct PlaneInput {
  Bytes data;
  std::vector<std::uint32_t> passes;
};

struct Fixture {
  std::string name;  // also the file name under tests/codec/format/fixtures/
  Bytes expected;    // the hand-computed bytes
  // Where the file's chunk list ends.
  std::size_t chunkListEnd;
  // Where the top node's own header ends: from here on the file opens with status 0.
  std::size_t headersEnd;
  // Per image, per tile, per plane: the coded bytes the reader must give back.
  std::vector<std::vector<std::vector<Bytes>>> planes;
};

// One image of 5 x 3 in one tile with one two-pass plane: an 'S' header carrying the
// image's keyed record.
Fixture SinglePlane();
// One 8 x 8 RGB tile with three zerotree planes of passes (10, 20, 40), (5, 10, 30),
// (5, 10, 30): a 'P' header, no image header.
Fixture SingleTile();
// A 12 x 12 gray image in four tiles of 8 x 8 (one 'q', three 'p'), with a file keyed
// record and a progress table.
Fixture MultiTile();
// Two images ('I' header, sequence values), each one tile with one single-pass plane.
Fixture MultiImage();

// A 2 x 2 indexed image in an 'S' header using the second of two palettes, with a file
// keyed record and a progress table: all four kinds of file chunk.
Fixture Indexed();

std::vector<Fixture> AllFixtures();

// Runs the writer calls of a fixture and returns the file it gives.
Bytes Write(const std::string& name);

Bytes ReadFixtureFile(const std::string& name);

// The multi-tile file with another progress table (none when empty): 22 bytes after its
// layer 0 of 109.
Bytes WriteMultiTileWithTable(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& points);

}  // namespace ov::fixtures
