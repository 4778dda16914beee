// Builds the open prefix codes of the FIF stream and writes them as the C++ unit
// compressor/stream/FifCodeTables.cpp, which fxenc32 and fxdec32 both compile.
//
//   fif_table_generator [--uniform] [image files or folders...] > compressor/stream/FifCodeTables.cpp
//
// The quad-symbol codes of tree levels 3 (8x8 split maps) and 2 (4x4) follow the symbols'
// frequencies: every image (default: the sample images) is compressed at every speed class
// and a few qualities, and the final pass's split-map symbols are counted. Each table is a
// complete prefix code over all 256 symbols within the lengths the stream allows (3 to 12
// bits at level 3, 5 to 11 at level 2; the all-0 and all-1 symbols take 3 bits at level 3
// and 5 at level 2). --uniform builds them from equal counts instead. The codes of tree
// levels 4 and 1 are fixed by the stream, and the three mean families are canonical codes
// of the lengths the stream fixes, so those do not depend on the images.
//
// Counting needs no prefix code: the closed loop decodes first-pass streams, which are
// written raw, so whatever tables the library holds while the generator runs, the counts
// are the same.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "compressor/Fxenc32.h"
#include "compressor/stream/FifCodeTables.h"
#include "compressor/stream/SymbolCoders.h"
#include "platform/imagefile/ImageFile.h"

namespace {

using ov::fif::CodeWord;
using ov::fif::kMeanSymbols;
using ov::fif::kQuadSymbols;

std::uint32_t Reverse(std::uint32_t code, std::uint32_t length) {
  std::uint32_t r = 0;
  for (std::uint32_t i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
  return r;
}

// Canonical code words, in writing order, of symbols with the given lengths (0: no code):
// shorter codes first, and among equal lengths the lower symbol first.
std::vector<CodeWord> Canonical(const std::vector<std::uint32_t>& lengths) {
  std::vector<std::uint32_t> order;
  for (std::uint32_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) order.push_back(s);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return lengths[a] < lengths[b]; });
  std::vector<CodeWord> words(lengths.size(), CodeWord{0, 0});
  std::uint32_t code = 0, previous = 0;
  for (std::uint32_t s : order) {
    code <<= lengths[s] - previous;
    previous = lengths[s];
    words[s] = {static_cast<std::uint16_t>(Reverse(code, lengths[s])), static_cast<std::uint8_t>(lengths[s])};
    ++code;
  }
  return words;
}

// Lengths from minLength to maxLength for every symbol, fixed ones as given, whose Kraft sum
// is exactly 1 and whose cost (count x length) the greedy repairs keep low.
std::vector<std::uint32_t> LimitedLengths(const std::vector<std::uint64_t>& counts, std::uint32_t minLength,
                                          std::uint32_t maxLength, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& fixed) {
  const std::size_t n = counts.size();
  std::vector<double> weight(n);
  double total = 0;
  for (std::size_t s = 0; s < n; ++s) total += weight[s] = static_cast<double>(counts[s]) + 1.0;
  std::vector<std::uint32_t> length(n);
  std::vector<bool> free(n, true);
  for (std::size_t s = 0; s < n; ++s) {
    const double ideal = std::round(-std::log2(weight[s] / total));
    length[s] = static_cast<std::uint32_t>(std::clamp(ideal, double(minLength), double(maxLength)));
  }
  for (const auto& [symbol, l] : fixed) length[symbol] = l, free[symbol] = false;
  const std::uint64_t unit = std::uint64_t{1} << maxLength;
  auto kraft = [&] {
    std::uint64_t k = 0;
    for (std::size_t s = 0; s < n; ++s) k += std::uint64_t{1} << (maxLength - length[s]);
    return k;
  };
  // Too long a sum: lengthen the codes that cost least per unit given back.
  for (std::uint64_t k = kraft(); k > unit; k = kraft()) {
    std::size_t best = n;
    double bestRatio = 0;
    for (std::size_t s = 0; s < n; ++s) {
      if (!free[s] || length[s] >= maxLength) continue;
      const double ratio = weight[s] / double(std::uint64_t{1} << (maxLength - length[s] - 1));
      if (best == n || ratio < bestRatio) best = s, bestRatio = ratio;
    }
    if (best == n) return {};
    ++length[best];
  }
  // Room left: shorten the codes that gain most per unit taken, without passing 1.
  for (std::uint64_t k = kraft(); k < unit; k = kraft()) {
    const std::uint64_t room = unit - k;
    std::size_t best = n;
    double bestRatio = 0;
    for (std::size_t s = 0; s < n; ++s) {
      if (!free[s] || length[s] <= minLength || (std::uint64_t{1} << (maxLength - length[s])) > room) continue;
      const double ratio = weight[s] / double(std::uint64_t{1} << (maxLength - length[s]));
      if (best == n || ratio > bestRatio) best = s, bestRatio = ratio;
    }
    if (best == n) return {};
    --length[best];
  }
  return length;
}

// The quad tables of tree levels 4 and 1, fixed by the stream: per symbol of four values 0
// or 1 (the first value lowest, so bit i of the index is value i), word and length.
struct FixedQuad {
  std::uint16_t word4;
  std::uint8_t length4;
  std::uint16_t word1;
  std::uint8_t length1;
};
constexpr FixedQuad kFixedQuads[16] = {
    {0x1, 2, 0x1, 4},  {0x1F, 5, 0x7, 5},  {0x33, 7, 0x9, 5},  {0xF, 5, 0xB, 4},
    {0x37, 6, 0x1F, 5}, {0xFB, 8, 0xF, 5},  {0x73, 7, 0x19, 6}, {0x7, 5, 0x3, 4},
    {0x13, 6, 0x15, 6}, {0x3B, 7, 0x39, 6}, {0x7B, 8, 0x35, 6}, {0x17, 6, 0x5, 5},
    {0xB, 5, 0x17, 5},  {0x1B, 6, 0x1D, 5}, {0x3, 5, 0xD, 5},   {0x0, 1, 0x0, 1},
};

// The symbol of four values (the first in the lowest field of two bits).
std::uint32_t QuadSymbol(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return a | b << 2 | c << 4 | d << 6;
}

std::vector<CodeWord> FixedQuadTable(bool level4) {
  std::vector<CodeWord> table(kQuadSymbols, CodeWord{0, 0});
  for (std::uint32_t m = 0; m < 16; ++m) {
    const FixedQuad& q = kFixedQuads[m];
    table[QuadSymbol(m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1)] =
        level4 ? CodeWord{q.word4, q.length4} : CodeWord{q.word1, q.length1};
  }
  return table;
}

// The lengths of the mean families, for the non-negative values their quantisers produce.
std::uint32_t MeanLength(std::uint32_t family, std::int32_t d) {
  switch (family) {
    case 1:
      return d <= 35 ? 5 : d <= 95 ? 6 : d <= 135 ? 8 : d <= 175 ? 10 : 11;
    case 2:
      if (d <= 1 || d == 11) return 5;
      if (d <= 15) return 4;
      return d <= 55 ? 6 : d <= 95 ? 8 : d <= 155 ? 10 : d <= 175 ? 11 : 13;
    default:
      if (d == 0 || d == 2) return 3;
      if (d <= 8) return 4;
      if (d <= 15) return 5;
      return d <= 25 ? 6 : d <= 35 ? 7 : d <= 55 ? 9 : d <= 75 ? 10 : d <= 95 ? 11 : 14;
  }
}

// The non-negative values of the coarse (family 1) or the fine quantiser.
std::vector<std::int32_t> QuantiserValues(bool coarse) {
  std::vector<std::int32_t> v = coarse ? std::vector<std::int32_t>{0, 3, 6, 10} : std::vector<std::int32_t>{0, 1, 2, 5, 8, 11};
  for (std::int32_t k = 0; k <= 47; ++k) v.push_back(15 + 5 * k);
  v.push_back(255);
  return v;
}

// A family's codes: canonical words for the magnitudes (0 with its whole length, d > 0 one
// bit shorter), then the sign as the last written bit of every non-zero value.
std::vector<CodeWord> MeanTable(std::uint32_t family) {
  const std::vector<std::int32_t> values = QuantiserValues(family == 1);
  std::vector<std::uint32_t> magnitudeLengths(256, 0);
  for (std::int32_t d : values) magnitudeLengths[d] = MeanLength(family, d) - (d > 0 ? 1 : 0);
  const std::vector<CodeWord> magnitudes = Canonical(magnitudeLengths);
  std::vector<CodeWord> table(kMeanSymbols, CodeWord{0, 0});
  for (std::int32_t d : values) {
    const CodeWord m = magnitudes[d];
    if (d == 0) {
      table[255] = m;
      continue;
    }
    const std::uint32_t length = m.length + 1u;
    table[255 + d] = {m.word, static_cast<std::uint8_t>(length)};
    table[255 - d] = {static_cast<std::uint16_t>(m.word | 1u << (length - 1)), static_cast<std::uint8_t>(length)};
  }
  return table;
}

// The sample images' quad-symbol counts over every speed class and a few qualities.
bool CountSymbols(const std::vector<std::string>& files, ov::fxenc::QuadSymbolStatistics* statistics) {
  ov::fxenc::SetQuadSymbolStatistics(statistics);
  for (const std::string& file : files) {
    ov::ImageFile image;
    std::string error;
    if (!ov::ReadImageFile(file, &image, &error)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
      return false;
    }
    std::vector<std::uint8_t> bgr(std::size_t(image.width) * image.height * 3);
    for (std::int32_t y = 0; y < image.height; ++y)
      for (std::int32_t x = 0; x < image.width; ++x) {
        const std::uint8_t* p = image.Row(y) + std::size_t(x) * image.channels;
        std::uint8_t* q = bgr.data() + (std::size_t(y) * image.width + x) * 3;
        const bool colour = image.channels >= 3;
        q[0] = colour ? p[2] : p[0], q[1] = colour ? p[1] : p[0], q[2] = p[0];
      }
    for (std::int32_t speed : {1, 20, 40, 60, 80, 100}) {
      for (std::int32_t quality : {30, 60, 85}) {
        std::int32_t h = 0;
        std::uint32_t bound = 0, size = 0;
        if (OpenCompressor(&h, 0, 0, nullptr) != 0) return false;
        SetInputFormat(h, 3, 2, 1, 4, 0);
        SetCompressionSpeed(h, speed);
        SetImageResolution(h, image.width, image.height, 0, 0, 117, 0);
        GetMaxFIFSize(h, &bound);
        std::vector<std::uint8_t> out(bound);
        SetImageBuffer(h, bgr.data(), 3u * image.width);
        const std::int32_t status = CompressToBuffer(h, quality, out.data(), &size);
        CloseCompressor(h);
        if (status != 0) {
          std::fprintf(stderr, "%s at speed %d quality %d: status %d\n", file.c_str(), speed, quality, status);
          return false;
        }
        std::fprintf(stderr, "%s speed %d quality %d: %u bytes\n", ov::ImageName(file).c_str(), speed, quality, size);
      }
    }
  }
  ov::fxenc::SetQuadSymbolStatistics(nullptr);
  return true;
}

void PrintTable(const char* name, const std::vector<CodeWord>& table) {
  std::printf("const CodeWord %s[%zu] = {\n", name, table.size());
  for (std::size_t i = 0; i < table.size(); i += 8) {
    std::printf("   ");
    for (std::size_t j = i; j < i + 8 && j < table.size(); ++j) std::printf(" {0x%X, %u},", table[j].word, table[j].length);
    std::printf("\n");
  }
  std::printf("};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool uniform = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--uniform")
      uniform = true;
    else
      args.push_back(a);
  }
  ov::fxenc::QuadSymbolStatistics statistics;
  std::vector<std::string> files;
  if (!uniform) {
    files = ov::ListImageFiles(args, OV_TESTIMAGES_DIR);
    if (files.empty() || !CountSymbols(files, &statistics)) return 1;
  }

  std::vector<std::vector<CodeWord>> quad(4);
  quad[0] = FixedQuadTable(true);
  quad[3] = FixedQuadTable(false);
  const std::uint32_t zeros = QuadSymbol(0, 0, 0, 0), ones = QuadSymbol(1, 1, 1, 1);
  const struct {
    std::uint32_t minLength, maxLength, fixedLength;
  } limits[2] = {{3, 12, 3}, {5, 11, 5}};
  for (int t = 0; t < 2; ++t) {
    std::vector<std::uint64_t> counts(statistics.counts[t], statistics.counts[t] + kQuadSymbols);
    const std::vector<std::uint32_t> lengths = LimitedLengths(
        counts, limits[t].minLength, limits[t].maxLength, {{zeros, limits[t].fixedLength}, {ones, limits[t].fixedLength}});
    if (lengths.empty()) {
      std::fprintf(stderr, "no code fits the lengths of tree level %d\n", 3 - t);
      return 1;
    }
    quad[1 + t] = Canonical(lengths);
  }
  std::vector<std::vector<CodeWord>> mean = {MeanTable(1), MeanTable(2), MeanTable(3)};
  const CodeWord* quadTables[4] = {quad[0].data(), quad[1].data(), quad[2].data(), quad[3].data()};
  const CodeWord* meanTables[3] = {mean[0].data(), mean[1].data(), mean[2].data()};

  std::printf(
      "// The frozen open code tables of the FIF stream, written by compressor/tools/OpenTableGenerator.cpp.\n"
      "// Do not edit by hand. To regenerate (the native build makes the generator):\n"
      "//   build/native/compressor/fif_table_generator > compressor/stream/FifCodeTables.cpp\n"
      "// then rebuild and run the compressor tests; the stream tests pin the checksum below, so a\n"
      "// regenerated table shows up there and in every stored FIF stream: streams written with\n"
      "// other tables do not decode.\n"
      "// Built from: %s.\n",
      uniform ? "equal symbol counts" : "the split-map symbols of the sample images at every speed class");
  std::printf("#include \"compressor/stream/FifCodeTables.h\"\n\nnamespace ov::fif {\nnamespace {\n\n");
  const char* quadNames[4] = {"kQuadLevel4", "kQuadLevel3", "kQuadLevel2", "kQuadLevel1"};
  for (int t = 0; t < 4; ++t) PrintTable(quadNames[t], quad[t]);
  const char* meanNames[3] = {"kMeanFamily1", "kMeanFamily2", "kMeanFamily3"};
  for (int t = 0; t < 3; ++t) PrintTable(meanNames[t], mean[t]);
  std::printf(
      "const CodeWord* const kQuadTables[4] = {kQuadLevel4, kQuadLevel3, kQuadLevel2, kQuadLevel1};\n"
      "const CodeWord* const kMeanTables[3] = {kMeanFamily1, kMeanFamily2, kMeanFamily3};\n\n"
      "}  // namespace\n\n"
      "const CodeWord* QuadSymbolCodes(std::uint32_t treeLevel) {\n"
      "  return treeLevel >= 1 && treeLevel <= 4 ? kQuadTables[4 - treeLevel] : nullptr;\n"
      "}\n\n"
      "const CodeWord* MeanCodes(std::uint32_t family) { return family >= 1 && family <= 3 ? kMeanTables[family - 1] : nullptr; }\n\n"
      "std::uint32_t CodeTablesChecksum() { return ChecksumOfTables(kQuadTables, kMeanTables); }\n\n"
      "const std::uint32_t kFrozenCodeTablesChecksum = 0x%08X;\n\n"
      "}  // namespace ov::fif\n",
      ov::fif::ChecksumOfTables(quadTables, meanTables));
  return 0;
}
