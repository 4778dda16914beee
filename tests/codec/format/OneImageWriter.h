// Test fixture: a writer of a one-image file, ready for its tiles, whose planes carry
// numbered bytes; and the finished file as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/VxlWriterFacade.h"
#include "tests/codec/format/ContainerFixtures.h"

namespace ov::testing {

// A stream of n bytes counting up from `first`.
inline ByteStream* StreamOf(std::size_t n, std::uint8_t first = 0) {
  // The bytes are written one at a time, each value wrapping modulo 256. The caller owns the
  // stream until a writer accepts it.
  auto* s = new (std::nothrow) GrowableMemoryStream();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(first + i);
    std::uint32_t one = 1;
    s->Write(&b, &one);
  }
  return s;
}

// Holds a facade writer with its file begun and its single image set. The only steps left are the
// tiles and the output.
struct OneImageWriter {
  explicit OneImageWriter(std::uint32_t tiles, Rect rect = Rect(0, 0, 8, 8), std::uint8_t model = ModelGray8,
                          std::int32_t palette = -1, std::uint16_t tileMethod = MethodZerotree)
      : method(tileMethod) {
    ImageInfoRecord info;
    info.rect = rect;
    info.tileCount = tiles;
    info.format.Init(model, 0);
    info.paletteIndex = palette;
    Begin(info);
  }
  // Takes a full image description, for example one carrying extra-channel data, which the first
  // constructor cannot express.
  explicit OneImageWriter(const ImageInfoRecord& info, std::uint16_t tileMethod = MethodZerotree) : method(tileMethod) {
    Begin(info);
  }
  // Tile t with `planes` planes of the given passes; on failure the streams stay here.
  int Tile(std::uint32_t t, Rect rect, std::uint32_t pw, std::uint32_t ph, std::vector<std::uint32_t> passes,
           std::uint16_t planes = 1) {
    TileRecord r;
    r.rect = rect;
    r.paddedWidth = pw;
    r.paddedHeight = ph;
    r.planeCount = planes;
    r.method = method;
    // If the tile itself is refused, the code returns before any streams are created, so nothing
    // needs freeing.
    if (int status = w.SetTile(0, t, &r)) return status;
    std::uint32_t total = 0;
    for (std::uint32_t p : passes) total += p;
    std::vector<ByteStream*> streams;
    std::vector<std::uint32_t> counts;
    std::vector<const std::uint32_t*> sizes;
    for (std::uint16_t p = 0; p < planes; ++p) {
      // Every plane gets the same pass sizes. Plane p's bytes start at p × 50, so the planes can
      // be told apart in the output.
      streams.push_back(StreamOf(total, static_cast<std::uint8_t>(p * 50)));
      counts.push_back(static_cast<std::uint32_t>(passes.size()));
      sizes.push_back(passes.data());
    }
    const int status = w.SetTilePlanes(0, t, streams.data(), counts.data(), sizes.data());
    // Only on a refusal are the streams still the caller's. On success the writer has taken them.
    if (status != 0)
      for (ByteStream* s : streams) delete s;  // nothing was taken
    return status;
  }
  fixtures::Bytes Output() {
    std::uint32_t total = 0;
    EXPECT_EQ(w.GetTotalSize(&total), 0);
    GrowableMemoryStream sink;
    // More room than the file needs. The length coming back must be the exact total, showing that
    // output stops at the end of the file.
    std::uint32_t length = total + 10;
    EXPECT_EQ(w.GetOutput(sink, &length), 0);
    EXPECT_EQ(length, total);
    return fixtures::Bytes(sink.buffer, sink.buffer + sink.size);
  }

  VxlWriterFacade w;
  std::uint16_t method;

 private:
  // EXPECT rather than ASSERT, because ASSERT cannot return from a constructor. A failure still
  // fails the test.
  void Begin(const ImageInfoRecord& info) {
    EXPECT_EQ(w.CreateWriter(), 0);
    FileInfoRecord file;
    file.imageCount = 1;
    file.version = 9;
    EXPECT_EQ(w.BeginFile(&file), 0);
    EXPECT_EQ(w.SetImage(0, &info), 0);
  }
};

}  // namespace ov::testing
