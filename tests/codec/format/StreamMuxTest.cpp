/*
 * Tests StreamMux, which interleaves several child byte streams layer by layer into one stream
 * under per-child quotas. It also tests MuxRunIndex, which answers the same reading questions from
 * a prebuilt index. Interleave drives the writer through SetChannel, ComputeQuotas and WriteAll,
 * and returns the bytes with the per-child byte and quota tables the writer chose. Reader builds a
 * reading mux from such tables over a source. The tests cover the quota rule, output order, layer
 * resizing, cut sources, extraction limits, tables that would loop, and a randomized comparison of
 * the index with the reading mux on every prefix.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/MuxRunIndex.h"
#include "codec/format/StreamMux.h"

namespace ov {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the stream's written bytes, from the start of its buffer up to its size.
Bytes Of(const GrowableMemoryStream& s) { return Bytes(s.buffer, s.buffer + s.size); }

// Child i's bytes are tagged with i in the high bits so that a misplaced piece shows.
Bytes ChildBytes(int child, std::uint32_t n) {
  Bytes b(n);
  // Byte j of child c is c * 37 + j * 11 modulo 256, so byte 2 is 59 for child 1 but 22 for child
  // 0.
  for (std::uint32_t j = 0; j < n; ++j) b[j] = static_cast<std::uint8_t>(child * 37 + j * 11);
  return b;
}

// Per-child, per-layer tables as the writer reports them and a reader takes them back. bytes is a
// child's byte count in a layer; quotas is the most it contributes to one round.
struct Table {
  std::vector<std::vector<std::uint32_t>> bytes;   // [child][layer]
  std::vector<std::vector<std::uint32_t>> quotas;  // [child][layer]
};

// Writes the children through the writer's schedule and returns the interleaved bytes
// along with the quotas it chose.
Bytes Interleave(const std::vector<std::vector<std::uint32_t>>& sizes, std::uint16_t start, Table* table,
                 std::vector<Bytes>* children) {
  const int n = static_cast<int>(sizes.size());
  std::vector<std::unique_ptr<GrowableMemoryStream>> streams;
  children->clear();
  // The second constructor argument is 0 here, whereas Reader passes the table's layer count.
  StreamMux mux(n, 0);
  EXPECT_EQ(mux.Allocate(), 0);
  for (int i = 0; i < n; ++i) {
    std::uint32_t total = 0;
    for (std::uint32_t s : sizes[i]) total += s;
    children->push_back(ChildBytes(i, total));
    // Each child's bytes go into their own stream, which stays alive in streams until WriteAll has
    // read it.
    streams.emplace_back(new (std::nothrow) GrowableMemoryStream());
    std::uint32_t length = total;
    EXPECT_EQ(streams.back()->Write(children->back().data(), &length), 0);
    // The layer sizes are passed as given, but the mux may resize them, so the tables below are
    // read using mux.layerCount rather than sizes.
    EXPECT_EQ(mux.SetChannel(i, streams.back().get(), static_cast<std::uint16_t>(sizes[i].size()), sizes[i].data()), 0);
  }
  // Quotas are computed once every channel is set; start is the layer at which a resize merges or
  // inserts layers.
  mux.ComputeQuotas(start);
  table->bytes.assign(n, std::vector<std::uint32_t>(mux.layerCount));
  table->quotas.assign(n, std::vector<std::uint32_t>(mux.layerCount));
  for (int i = 0; i < n; ++i)
    for (std::uint16_t k = 0; k < mux.layerCount; ++k) {
      table->bytes[i][k] = mux.GetBytes(i, k);
      table->quotas[i][k] = mux.GetQuota(i, k);
    }
  GrowableMemoryStream out;
  EXPECT_EQ(mux.WriteAll(out), 0);
  return Of(out);
}

// A reading mux over `data` with the given tables (as a directory loads them).
std::unique_ptr<StreamMux> Reader(const Table& t, ByteStream* source) {
  const int n = static_cast<int>(t.bytes.size());
  // The layer count comes from child 0's row; every table built in these tests has rows of equal
  // length.
  auto mux = std::unique_ptr<StreamMux>(new (std::nothrow) StreamMux(n, static_cast<std::uint16_t>(t.bytes[0].size())));
  EXPECT_EQ(mux->Allocate(), 0);
  for (int i = 0; i < n; ++i) {
    mux->SetQuotas(i, t.quotas[i].data());
    mux->SetBytes(i, t.bytes[i].data());
  }
  mux->source = source;
  // Rewinds the source, so a caller that needs another start position must set it after this call.
  source->position = 0;
  return mux;
}

TEST(StreamMux, TwoChildrenOfTenAndThirtyBytesInterleaveAsEightTwentyFourTwoSix) {
  Table t;
  std::vector<Bytes> children;
  // Ten and thirty bytes in one layer get quotas 8 and 24, the same 1 : 3 ratio. One round takes 8
  // then 24 bytes, and the next round takes the remaining 2 and 6.
  const Bytes out = Interleave({{10}, {30}}, 0, &t, &children);
  EXPECT_EQ(t.quotas[0][0], 8u);
  EXPECT_EQ(t.quotas[1][0], 24u);
  Bytes expected;
  auto add = [&](int c, int from, int n) { expected.insert(expected.end(), children[c].begin() + from, children[c].begin() + from + n); };
  add(0, 0, 8);
  add(1, 0, 24);
  add(0, 8, 2);
  add(1, 24, 6);
  EXPECT_EQ(out, expected);
}

TEST(StreamMux, QuotasAreClampedAndAnEmptyChildGetsFour) {
  Table t;
  std::vector<Bytes> children;
  // Child 0 and child 2 hold 0 and 1 bytes in layer 0, yet both get quota 4, the lower bound.
  Interleave({{0, 5}, {1000, 5}, {1, 5000}}, 0, &t, &children);
  EXPECT_EQ(t.quotas[0][0], 4u);    // nothing in this layer
  EXPECT_EQ(t.quotas[1][0], 47u);   // avg (1001 + 1) / 3 = 334; 16000 / 334
  EXPECT_EQ(t.quotas[2][0], 4u);
  EXPECT_EQ(t.quotas[2][1], 47u);   // avg 1670
  EXPECT_EQ(t.quotas[0][1], 4u);
}

TEST(StreamMux, ResizeKeepsLeadingLayersAndTheTotal) {
  struct Case {
    std::vector<std::uint32_t> layers;
    std::uint16_t to, start;
    std::vector<std::uint32_t> expected;
  };
  // Shrinking folds the surplus layers into the one at start and keeps those before it, so five
  // layers cut to three at start 1 merge layers 2, 3 and 4. Growing inserts empty layers at start
  // and pushes the rest to the end, or appends them when start is at or past the old count. The
  // total of bytesRemaining never changes.
  const Case cases[] = {
      {{1, 2, 3, 4, 5}, 3, 1, {1, 2 + 3 + 4, 5}},
      {{1, 2, 3, 4, 5}, 3, 0, {1 + 2 + 3, 4, 5}},
      {{1, 2, 3}, 5, 1, {1, 0, 0, 2, 3}},
      {{1, 2, 3}, 5, 2, {1, 2, 0, 0, 3}},
      {{1, 2}, 4, 2, {1, 2, 0, 0}},
      {{1, 2}, 4, 3, {1, 2, 0, 0}},
      {{7}, 3, 0, {0, 0, 7}},
      {{1, 2, 3}, 3, 1, {1, 2, 3}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 9, 2, {1, 2, 3 + 4 + 5 + 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    MuxChannel ch;
    ch.layerCount = static_cast<std::uint16_t>(c.layers.size());
    // Only bytesRemaining is compared; the second field, 100 + k, just gives each layer a
    // different value.
    for (std::size_t k = 0; k < c.layers.size(); ++k) ch.layers[k] = MuxLayer{c.layers[k], 100 + static_cast<std::uint32_t>(k)};
    ch.Resize(c.to, c.start);
    ASSERT_EQ(ch.layerCount, c.to);
    std::vector<std::uint32_t> got;
    for (std::uint16_t k = 0; k < c.to; ++k) got.push_back(ch.layers[k].bytesRemaining);
    EXPECT_EQ(got, c.expected) << c.layers.size() << " -> " << c.to << " at " << c.start;
  }
}

TEST(StreamMux, MoreThanNineLayersMergeAtTheStartLayer) {
  Table t;
  std::vector<Bytes> children;
  // Child 0 has twelve layers and start is 1, so it is cut to nine by merging layers 1 to 4 (four
  // 1s into 4). Child 1's two layers are grown to nine by seven empty layers inserted at index 1.
  const Bytes out = Interleave({{5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, {3, 3}}, 1, &t, &children);
  ASSERT_EQ(t.bytes[0].size(), 9u);
  EXPECT_EQ(t.bytes[0][1], 4u);
  EXPECT_EQ(t.bytes[1], (std::vector<std::uint32_t>{3, 0, 0, 0, 0, 0, 0, 0, 3}));
  std::uint32_t total = 0;
  for (std::uint32_t b : t.bytes[0]) total += b;
  // 5 + ten 1s + 2 = 17, and 17 plus child 1's 6 gives the 23 written bytes.
  EXPECT_EQ(total, 17u);
  EXPECT_EQ(out.size(), 23u);
}

TEST(StreamMux, SplitOfACutSourceGivesThePrefixUpToTheCut) {
  Table t;
  std::vector<Bytes> children;
  Bytes data = Interleave({{10}, {30}}, 0, &t, &children);
  // Twelve bytes hold child 0's first piece of 8 and the first 4 bytes of child 1's piece of 24;
  // Split must return 0 and hand over exactly those prefixes.
  MemoryStream source(data.data(), 12);  // inside child 1's first piece
  auto mux = Reader(t, &source);
  GrowableMemoryStream a, b;
  ByteStream* outs[] = {&a, &b};
  EXPECT_EQ(mux->Split(outs), 0);
  EXPECT_EQ(Of(a), Bytes(children[0].begin(), children[0].begin() + 8));
  EXPECT_EQ(Of(b), Bytes(children[1].begin(), children[1].begin() + 4));
}

TEST(StreamMux, ExtractionStopsAtItsLimit) {
  Table t;
  std::vector<Bytes> children;
  Bytes data = Interleave({{300, 200}, {150, 50}, {20, 400}}, 0, &t, &children);
  MemoryStream source(data.data(), static_cast<std::int32_t>(data.size()));
  GrowableMemoryStream sink;
  // A limit of 100 stops the copy of child 2 after its first 100 bytes.
  EXPECT_EQ(Reader(t, &source)->ExtractChannel(2, sink, 100), 0);
  EXPECT_EQ(Of(sink), Bytes(children[2].begin(), children[2].begin() + 100));
  MuxRunIndex index;
  auto mux = Reader(t, &source);
  // The index is built over the whole interleaved length and is then asked for the same child with
  // the same limit.
  ASSERT_EQ(index.Build(*mux, data.size()), 0);
  EXPECT_EQ(index.Extract(2, source, 0, sink, 100), 0);
  EXPECT_EQ(Of(sink), Bytes(children[2].begin(), children[2].begin() + 100));
}

TEST(StreamMux, ACycleThatMovesNothingEndsWithCorruptInsteadOfLooping) {
  Bytes data(64, 0);
  MemoryStream source(data.data(), 64);
  // Both children claim 10 bytes but have quota 0, so a round moves nothing.
  Table t{{{10}, {10}}, {{0}, {0}}};
  GrowableMemoryStream a, b;
  ByteStream* outs[] = {&a, &b};
  // Each of the four entry points gets a fresh reader and must return status 4 rather than cycle
  // forever.
  EXPECT_EQ(Reader(t, &source)->Split(outs), 4);
  EXPECT_EQ(Reader(t, &source)->ExtractChannel(1, a, 0), 4);
  std::uint32_t sizes[2];
  EXPECT_EQ(Reader(t, &source)->AvailableSizes(64, sizes), 4);
  MuxRunIndex index;
  EXPECT_EQ(index.Build(*Reader(t, &source), 64), 4);
}

TEST(StreamMux, AShortChildStreamStopsTheWriterInsteadOfLooping) {
  GrowableMemoryStream shortChild, sink;
  std::uint8_t b[4] = {1, 2, 3, 4};
  std::uint32_t length = 4;
  ASSERT_EQ(shortChild.Write(b, &length), 0);
  StreamMux mux(1, 0);
  ASSERT_EQ(mux.Allocate(), 0);
  const std::uint32_t sizes[] = {10};  // declares more than the stream holds
  ASSERT_EQ(mux.SetChannel(0, &shortChild, 1, sizes), 0);
  mux.ComputeQuotas(0);
  // The child declares 10 bytes but its stream holds 4, and WriteAll must stop with status 3
  // instead of waiting for bytes that never come.
  EXPECT_EQ(mux.WriteAll(sink), 3);
}

// Checks the run index against the reference walk on prefixes of `data` under the tables
// `t`: every child's bytes, with and without a limit, and the per-child counts. When the
// children's own sequences are known, the walk must also give their prefixes.
void ExpectIndexEqualsWalk(const Table& t, const Bytes& data, const std::vector<Bytes>* children, std::mt19937& rng,
                           const std::string& trace) {
  const int n = static_cast<int>(t.bytes.size());
  // Cuts are the empty prefix, the full data and twelve random points, so truncation is tried at
  // many places.
  std::vector<std::size_t> cuts = {0, data.size()};
  for (int c = 0; c < 12; ++c) cuts.push_back(data.empty() ? 0 : rng() % data.size());
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(trace + " cut " + std::to_string(cut));
    // The interleaved data sits after a few bytes of header, as in a level.
    Bytes framed(5, 0xAA);
    // Only the first cut bytes of data follow the five filler bytes, so everything past the cut is
    // absent for both readers.
    framed.insert(framed.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
    MemoryStream source(framed.data(), static_cast<std::int32_t>(framed.size()));
    std::vector<std::unique_ptr<GrowableMemoryStream>> split;
    std::vector<ByteStream*> outs;
    for (int i = 0; i < n; ++i) {
      split.emplace_back(new (std::nothrow) GrowableMemoryStream());
      outs.push_back(split.back().get());
    }
    auto walk = Reader(t, &source);
    // Reader rewinds to 0, so the start past the filler must be set after it.
    source.position = 5;
    ASSERT_EQ(walk->Split(outs.data()), 0);
    MuxRunIndex index;
    // The index is built from a reader at position 0 and is given the offset 5 only when
    // extracting.
    ASSERT_EQ(index.Build(*Reader(t, &source), cut), 0);
    std::vector<std::uint32_t> fast(n), slow(n);
    index.AvailableSizes(cut, fast.data());
    // Per-child counts from the index and from a reading mux must agree, and MaxAvailable must
    // equal their largest.
    ASSERT_EQ(Reader(t, &source)->AvailableSizes(static_cast<std::uint32_t>(cut), slow.data()), 0);
    EXPECT_EQ(fast, slow);
    std::uint32_t largest = 0;
    for (std::uint32_t v : slow) largest = v > largest ? v : largest;
    EXPECT_EQ(index.MaxAvailable(cut), largest);
    for (int i = 0; i < n; ++i) {
      const Bytes expected = Of(*split[i]);
      if (children != nullptr) {
        const Bytes& own = (*children)[static_cast<std::size_t>(i)];
        // Split must yield a prefix of each child's own bytes, as long as the cut allows.
        EXPECT_EQ(expected, Bytes(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(expected.size())));
      }
      EXPECT_EQ(slow[i], expected.size());
      // Limit 0 asks for everything; limits 1 and 37 cut the output unless the child has fewer
      // bytes available.
      for (std::uint32_t limit : {0u, 1u, 37u}) {
        GrowableMemoryStream a, b;
        auto oracle = Reader(t, &source);
        source.position = 5;
        // The reading mux is the reference, and the index must produce the same bytes for the same
        // child and limit.
        ASSERT_EQ(oracle->ExtractChannel(i, a, limit), 0);
        ASSERT_EQ(index.Extract(i, source, 5, b, limit), 0);
        const Bytes want =
            limit == 0 || limit >= expected.size() ? expected : Bytes(expected.begin(), expected.begin() + limit);
        EXPECT_EQ(Of(a), want) << "child " << i << " limit " << limit;
        EXPECT_EQ(Of(b), want) << "child " << i << " limit " << limit;
      }
    }
  }
}

// The run index must give exactly what the reference walk gives, for every child and
// every prefix: over tables the writer makes (uneven, empty and oversized children), and
// over tables with any quotas a file may hold, whose children end their layers at very
// different cycles.
TEST(StreamMux, RunIndexEqualsTheReferenceWalkOnEveryPrefix) {
  // A fixed seed makes any failing trial repeatable.
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 120; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 7);
    const int layers = 1 + static_cast<int>(rng() % 5);
    std::vector<std::vector<std::uint32_t>> sizes(n);
    for (auto& s : sizes) {
      const int own = 1 + static_cast<int>(rng() % layers);
      for (int k = 0; k < own; ++k) {
        const std::uint32_t kind = rng() % 4;
        // Layer sizes come from four kinds: empty, under 8, under 200, and under 3000 bytes;
        // children may also have fewer layers than each other.
        s.push_back(kind == 0 ? 0 : kind == 1 ? rng() % 8 : kind == 2 ? rng() % 200 : rng() % 3000);
      }
    }
    Table t;
    std::vector<Bytes> children;
    // start is 0 or 1, so both resize positions of the writer are exercised.
    const Bytes data = Interleave(sizes, static_cast<std::uint16_t>(rng() % 2), &t, &children);
    ExpectIndexEqualsWalk(t, data, &children, rng, "written trial " + std::to_string(trial));
  }
  for (int trial = 0; trial < 120; ++trial) {
    // These tables are made up directly: 2 to 13 children, up to 16 layers, quotas from 4 to 256
    // and about one layer in three empty.
    const int n = 2 + static_cast<int>(rng() % 12);
    const int layers = 1 + static_cast<int>(rng() % 16);
    Table t;
    t.bytes.assign(n, std::vector<std::uint32_t>(layers));
    t.quotas.assign(n, std::vector<std::uint32_t>(layers));
    std::uint64_t total = 0;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < layers; ++k) {
        t.quotas[i][k] = 4 + rng() % 253;
        t.bytes[i][k] = rng() % 3 == 0 ? 0 : rng() % 1500;
        total += t.bytes[i][k];
      }
    // The data length is the sum of all layer bytes and is filled with random bytes; no child
    // sequences exist here, so only the index and the reference are compared.
    Bytes data(total);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    ExpectIndexEqualsWalk(t, data, nullptr, rng, "read trial " + std::to_string(trial));
  }
}

}  // namespace
}  // namespace ov
