// Builds the 81 position codes of the zerotree coder from measured statistics and writes
// them as codec/format/ContextCodeTables.cpp. See ContextTables.md beside this file.
//
// Every 256 x 256 tile plane of the sample images is transformed and coded with the
// current tables while the symbol coder counts each context's position symbols (the
// symbols do not depend on the codes, only their bits do). Each row then gets a canonical
// code over all 238 symbols that honours its MaxCodeLength, with the all-ones word of that
// length left free: a length-limited Huffman code (package-merge) over the counts plus a
// 239th symbol of weight 0 that takes the free word. Rows 9 to 16 are the fixed flat
// codes, and rows 0, 1, 33 and 65 keep their fixed length counts and first 12 symbols; the
// rest of their symbols follow by falling count.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "codec/format/ContextCodeTables.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/SPLineTransform.h"
#include "codec/format/WaveletTransform2D.h"
#include "codec/format/ZerotreeCoder.h"
#include "codec/format/tools/TilePlanes.h"

namespace {

using Counts = std::vector<std::uint64_t>;  // 81 x 238

constexpr std::uint32_t kRows = ov::kContextCodeCount;
constexpr std::uint32_t kSymbols = ov::kPositionSymbolCount;

const std::uint32_t kMaxLength[kRows] = {
    15, 16, 14, 12, 13, 11, 11, 11, 11, 8,  8,  8,  8,  8,  8,  8,  8,  16, 15, 14, 13, 13, 12, 12, 12, 16, 14,
    14, 14, 15, 14, 14, 14, 16, 16, 15, 14, 15, 14, 14, 13, 16, 16, 16, 16, 16, 15, 15, 16, 16, 16, 16, 14, 16,
    14, 14, 14, 16, 16, 16, 16, 16, 15, 16, 16, 16, 16, 15, 15, 15, 15, 15, 14, 16, 16, 16, 15, 16, 15, 16, 16};

struct FixedRow {
  std::uint32_t row;
  std::vector<int> counts;  // lengths 1..MaxCodeLength
  std::vector<int> first;   // the first symbols in length order
};

const FixedRow kFixedRows[] = {
    {0, {0, 1, 1, 4, 4, 4, 7, 16, 15, 16, 24, 24, 37, 22, 63}, {1, 2, 0, 3, 4, 6, 5, 7, 8, 10, 9, 11}},
    {1, {0, 0, 3, 4, 3, 7, 6, 15, 15, 13, 19, 32, 38, 24, 20, 39}, {1, 2, 10, 3, 4, 11, 12, 5, 13, 14, 0, 6}},
    {33, {0, 1, 1, 4, 4, 5, 5, 16, 14, 19, 23, 29, 26, 31, 7, 53}, {10, 42, 43, 107, 108, 109, 2, 11, 44, 110, 12, 45}},
    {65, {0, 2, 1, 2, 2, 5, 7, 4, 8, 12, 7, 16, 16, 1, 0, 155},
     {107, 172, 173, 42, 108, 109, 174, 110, 175, 176, 177, 178}},
};

struct Row {
  std::uint32_t maxLength = 0;
  std::vector<int> counts;   // index 0..16
  std::vector<int> symbols;  // 238, in length order
};

// Code lengths of a Huffman code limited to `limit` bits (package-merge).
std::vector<int> LimitedLengths(const std::vector<std::uint64_t>& weights, int limit) {
  struct Node {
    std::uint64_t weight;
    int leaf;  // symbol, or -1 for a package
    int a, b;
  };
  const int n = static_cast<int>(weights.size());
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return weights[x] < weights[y]; });
  std::vector<Node> nodes;
  std::vector<int> leaves;
  for (int s : order) {
    leaves.push_back(static_cast<int>(nodes.size()));
    nodes.push_back({weights[s], s, -1, -1});
  }
  std::vector<int> list = leaves;
  for (int level = limit - 1; level >= 1; --level) {
    std::vector<int> packages;
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
      packages.push_back(static_cast<int>(nodes.size()));
      nodes.push_back({nodes[list[i]].weight + nodes[list[i + 1]].weight, -1, list[i], list[i + 1]});
    }
    std::vector<int> merged;
    std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(), std::back_inserter(merged),
               [&](int x, int y) { return nodes[x].weight < nodes[y].weight; });
    list = merged;
  }
  std::vector<int> lengths(n, 0);
  std::vector<int> stack(list.begin(), list.begin() + (2 * n - 2));
  while (!stack.empty()) {
    const Node& node = nodes[stack.back()];
    stack.pop_back();
    if (node.leaf >= 0) {
      ++lengths[node.leaf];
    } else {
      stack.push_back(node.a);
      stack.push_back(node.b);
    }
  }
  return lengths;
}

// Symbols by falling count, ties by value.
std::vector<int> ByCount(const std::uint64_t* counts, const std::vector<int>& exclude) {
  std::vector<int> symbols;
  for (int s = 0; s < static_cast<int>(kSymbols); ++s)
    if (std::find(exclude.begin(), exclude.end(), s) == exclude.end()) symbols.push_back(s);
  std::stable_sort(symbols.begin(), symbols.end(), [&](int a, int b) { return counts[a] > counts[b]; });
  return symbols;
}

Row BuildRow(std::uint32_t j, const std::uint64_t* counts) {
  Row row;
  row.maxLength = kMaxLength[j];
  row.counts.assign(17, 0);
  if (j >= 9 && j <= 16) {  // the flat rows: a context that cannot occur
    row.counts[7] = 17;
    row.counts[8] = 221;
    for (int s = 0; s < static_cast<int>(kSymbols); ++s) row.symbols.push_back(s);
    return row;
  }
  for (const FixedRow& fixed : kFixedRows) {
    if (fixed.row != j) continue;
    for (std::size_t l = 0; l < fixed.counts.size(); ++l) row.counts[l + 1] = fixed.counts[l];
    row.symbols = fixed.first;
    for (int s : ByCount(counts, fixed.first)) row.symbols.push_back(s);
    return row;
  }
  // Counts dominate; unseen symbols share what is left. A context never seen gets a prior
  // that favours small symbols, so that its code still reaches its longest length.
  std::uint64_t seen = 0;
  for (std::uint32_t s = 0; s < kSymbols; ++s) seen += counts[s];
  std::vector<std::uint64_t> weights(kSymbols + 1, 0);
  for (std::uint32_t s = 0; s < kSymbols; ++s)
    weights[s] = seen ? counts[s] * (std::uint64_t{1} << 24) + 1 : (std::uint64_t{1} << 40) >> (s / 6);
  weights[kSymbols] = 0;  // the free all-ones word
  const std::vector<int> lengths = LimitedLengths(weights, static_cast<int>(row.maxLength));
  if (lengths[kSymbols] != static_cast<int>(row.maxLength)) {
    std::fprintf(stderr, "row %u: the code does not reach its longest length\n", j);
    std::exit(1);
  }
  std::vector<int> symbols(kSymbols);
  std::iota(symbols.begin(), symbols.end(), 0);
  std::stable_sort(symbols.begin(), symbols.end(), [&](int a, int b) {
    if (lengths[a] != lengths[b]) return lengths[a] < lengths[b];
    return counts[a] > counts[b];
  });
  for (int s : symbols) ++row.counts[lengths[s]];
  row.symbols = symbols;
  return row;
}

bool Valid(const Row& row) {
  std::uint64_t kraft = 0, total = 0;
  for (std::uint32_t l = 1; l <= row.maxLength; ++l) {
    total += row.counts[l];
    kraft += std::uint64_t(row.counts[l]) << (row.maxLength - l);
  }
  for (std::uint32_t l = row.maxLength + 1; l <= 16; ++l)
    if (row.counts[l]) return false;
  std::vector<int> sorted = row.symbols;
  std::sort(sorted.begin(), sorted.end());
  for (std::uint32_t s = 0; s < kSymbols; ++s)
    if (sorted[s] != static_cast<int>(s)) return false;
  return total == kSymbols && kraft == (std::uint64_t{1} << row.maxLength) - 1;
}

void CountImage(const ov::ImageFile& image, ov::ZerotreeCoder& coder, Counts& counts) {
  std::vector<std::uint32_t> tally(kRows * kSymbols, 0);
  coder.Symbols()->statistics = tally.data();
  ov::SPLineTransform line;
  ov::WaveletTransform2D wavelet(&line);
  wavelet.Allocate(ov::tiles::kTileSide, ov::tiles::kTileSide);
  for (int ty = 0; ty < ov::tiles::TileCount(image.height); ++ty) {
    for (int tx = 0; tx < ov::tiles::TileCount(image.width); ++tx) {
      const ov::tiles::TilePlanes t = ov::tiles::CutTile(image, tx, ty);
      for (const std::vector<std::int16_t>& samples : t.planes) {
        std::vector<std::vector<std::int16_t>> plane = {samples};
        ov::tiles::PlaneRegion planes(plane, t.paddedWidth, t.paddedHeight);
        wavelet.ForwardAuto(planes.region);
        ov::GrowableMemoryStream out;
        ov::ByteStream* streams[1] = {&out};
        coder.Encode(planes.region, streams);
      }
    }
  }
  coder.Symbols()->statistics = nullptr;
  for (std::size_t i = 0; i < tally.size(); ++i) counts[i] += tally[i];
}

std::uint32_t Checksum(const std::vector<Row>& rows) {
  std::uint32_t h = 2166136261u;
  auto mix = [&](std::uint32_t byte) { h = (h ^ (byte & 0xFF)) * 16777619u; };
  for (const Row& row : rows) {
    mix(row.maxLength);
    for (int l = 1; l <= 16; ++l) mix(static_cast<std::uint32_t>(row.counts[l]));
    for (int s : row.symbols) mix(static_cast<std::uint32_t>(s));
  }
  return h;
}

void WriteSource(std::ostream& out, const std::vector<Row>& rows) {
  out << "// Generated by codec/format/tools/GenerateContextTables.cpp from the statistics of the\n"
         "// sample images; do not edit (see codec/format/tools/ContextTables.md).\n"
         "#include \"codec/format/ContextCodeTables.h\"\n\nnamespace ov {\n\n"
         "const std::uint32_t kContextMaxCodeLength[kContextCodeCount] = {\n";
  for (std::uint32_t j = 0; j < kRows; ++j) out << (j % 27 == 0 ? "    " : " ") << rows[j].maxLength << ",";
  out << "\n};\n\nconst std::uint8_t kContextCodeCounts[kContextCodeCount][17] = {\n";
  for (const Row& row : rows) {
    out << "    {";
    for (int l = 0; l <= 16; ++l) out << (l ? ", " : "") << row.counts[l];
    out << "},\n";
  }
  out << "};\n\nconst std::uint8_t kContextSymbolsInOrder[kContextCodeCount][kPositionSymbolCount] = {\n";
  for (std::uint32_t j = 0; j < kRows; ++j) {
    out << "    // row " << j << "\n    {";
    for (std::size_t s = 0; s < rows[j].symbols.size(); ++s)
      out << (s == 0 ? "" : s % 24 == 0 ? ",\n     " : ", ") << rows[j].symbols[s];
    out << "},\n";
  }
  out << "};\n\n}  // namespace ov\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else {
      inputs.push_back(arg);
    }
  }
  if (output.empty()) {
    std::fprintf(stderr, "usage: generate_context_tables --output ContextCodeTables.cpp [images or folders]\n");
    return 2;
  }
  ov::ZerotreeCoder coder;
  coder.SetSize(ov::tiles::kTileSide, ov::tiles::kTileSide);
  if (coder.Allocate() != 0) return 1;
  Counts counts(kRows * kSymbols, 0);
  for (const std::string& path : ov::ListImageFiles(inputs, OV_TESTIMAGES_DIR)) {
    ov::ImageFile image;
    std::string error;
    if (!ov::ReadImageFile(path, &image, &error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    CountImage(image, coder, counts);
    std::printf("counted %s\n", ov::ImageName(path).c_str());
  }
  std::vector<Row> rows;
  for (std::uint32_t j = 0; j < kRows; ++j) {
    rows.push_back(BuildRow(j, counts.data() + j * kSymbols));
    if (!Valid(rows.back())) {
      std::fprintf(stderr, "row %u is not a complete code of 238 symbols\n", j);
      return 1;
    }
  }
  std::ofstream file(output);
  WriteSource(file, rows);
  std::printf("wrote %s, checksum 0x%08X\n", output.c_str(), Checksum(rows));
  return file ? 0 : 1;
}
