#include <gtest/gtest.h>

#include <vector>

#include "codec/format/ChunkRef.h"
#include "codec/format/ChunkTag.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/PendingChunk.h"
#include "codec/format/VarUInt.h"

namespace ov {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const GrowableMemoryStream& s) { return Bytes(s.buffer, s.buffer + s.size); }

Bytes Written(std::uint8_t tag, const Bytes& payload) {
  auto* p = new (std::nothrow) GrowableMemoryStream();
  std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  EXPECT_EQ(p->Write(payload.data(), &length), 0);
  PendingChunk chunk(tag, p);
  GrowableMemoryStream sink;
  EXPECT_EQ(chunk.Write(sink), 0);
  return Of(sink);
}

// Reads the chunk at the start of `file` (tag, length, body) and returns its payload.
int Payload(Bytes& file, Bytes* out, ChunkRef* ref) {
  MemoryStream s(file.data(), static_cast<std::int32_t>(file.size()));
  const std::uint8_t tag = ReadU8(s);
  const std::uint32_t length = ReadVarUInt(s);
  if (int status = ref->Open(tag, length, s)) return status;
  StreamWindow window;
  if (int status = ref->GetPayload(&window)) return status;
  out->resize(static_cast<std::size_t>(window.size));
  std::uint32_t n = static_cast<std::uint32_t>(window.size);
  window.Read(out->data(), &n);
  return window.complete ? 0 : 3;
}

TEST(Chunk, AnEmptyPayloadIsWrittenPlain) { EXPECT_EQ(Written(ChunkKeyedRecords, {}), (Bytes{0x70, 0x00})); }

TEST(Chunk, DeflatedOnlyWhenStrictlySmaller) {
  const Bytes random = {0x13, 0x9A, 0x07, 0xE2, 0x55, 0xC1, 0x3D, 0x80, 0x6B, 0xF4};
  const Bytes plain = Written(ChunkPalettes, random);
  EXPECT_EQ(plain[0], ChunkPalettes);
  EXPECT_EQ(plain.size(), 2 + random.size());
  const Bytes repetitive(600, 0x42);
  const Bytes packed = Written(ChunkPalettes, repetitive);
  EXPECT_EQ(packed[0], ChunkPalettes | ChunkDeflated);
  EXPECT_LT(packed.size(), repetitive.size());
  // And it reads back to the payload, inflated once.
  Bytes copy = packed, payload;
  ChunkRef ref;
  ASSERT_EQ(Payload(copy, &payload, &ref), 0);
  EXPECT_EQ(payload, repetitive);
  EXPECT_EQ(ref.plainSize, 600);
  MemoryStream* first = ref.inflatedCopy;
  ByteStream* stream = nullptr;
  std::int32_t offset = -1;
  ASSERT_EQ(ref.GetData(&stream, &offset), 0);
  EXPECT_EQ(stream, first);  // the second call reuses the copy
  EXPECT_EQ(offset, 0);
}

TEST(Chunk, ADeflatedChunkCutByTheEndOfTheDataGivesWhatIsThere) {
  Bytes repetitive(3000);
  for (std::size_t i = 0; i < repetitive.size(); ++i) repetitive[i] = static_cast<std::uint8_t>((i / 7) % 23 + (i / 500));
  Bytes packed = Written(ChunkKeyedRecords, repetitive);
  ASSERT_EQ(packed[0], ChunkKeyedRecords | ChunkDeflated);
  packed.resize(packed.size() - 40);
  Bytes payload;
  ChunkRef ref;
  EXPECT_EQ(Payload(packed, &payload, &ref), 3);  // incomplete, not corrupt
  EXPECT_LT(payload.size(), repetitive.size());
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), repetitive.begin()));
}

// A chunk whose length stops short of its zlib stream while the rest of the stream follows
// in the file: those bytes belong to whatever comes next, so inflation stops at the
// chunk's end, and a chunk that is all there yet inflates short is corrupt.
TEST(Chunk, OnlyTheChunksOwnBytesAreInflated) {
  Bytes repetitive(3000);
  for (std::size_t i = 0; i < repetitive.size(); ++i) repetitive[i] = static_cast<std::uint8_t>((i / 7) % 23 + (i / 500));
  const Bytes packed = Written(ChunkKeyedRecords, repetitive);
  ASSERT_EQ(packed[0], ChunkKeyedRecords | ChunkDeflated);
  MemoryStream in(packed.data(), static_cast<std::int32_t>(packed.size()));
  in.position = 1;
  const std::uint32_t length = ReadVarUInt(in);
  GrowableMemoryStream shortened;
  WriteU8(shortened, packed[0]);
  WriteVarUInt(shortened, length - 40);
  std::uint32_t rest = static_cast<std::uint32_t>(in.Remaining());
  ASSERT_EQ(shortened.ReadFrom(in, &rest), 0);
  Bytes file = Of(shortened), payload;
  ChunkRef ref;
  EXPECT_EQ(Payload(file, &payload, &ref), 4);
}

TEST(Chunk, ADeflatedChunkLargerThanItsDeclaredSizeIsNoRoom) {
  Bytes packed = Written(ChunkKeyedRecords, Bytes(600, 0x42));
  // The size field right after tag and length: declare 500 of the 600 bytes.
  const std::size_t sizeAt = 1 + VarUIntSize(packed[1] < 0x80 ? packed[1] : 0x80);
  ASSERT_EQ(packed[sizeAt], 0x80 | (600 & 0x3F));
  packed[sizeAt] = 0x80 | (500 & 0x3F);
  packed[sizeAt + 1] = 500 >> 6;
  Bytes payload;
  ChunkRef ref;
  EXPECT_EQ(Payload(packed, &payload, &ref), 2);
}

TEST(Chunk, ALaterChunkOfAKindReplacesTheEarlierCopy) {
  Bytes a = Written(ChunkPalettes, Bytes(600, 1)), b = Written(ChunkPalettes, Bytes(700, 2)), payload;
  ChunkRef ref;
  ASSERT_EQ(Payload(a, &payload, &ref), 0);
  ASSERT_EQ(Payload(b, &payload, &ref), 0);  // the first copy is released (the sanitizer checks)
  EXPECT_EQ(payload, Bytes(700, 2));
}

}  // namespace
}  // namespace ov
