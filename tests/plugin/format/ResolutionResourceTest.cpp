// The walk over the host's image-resource blocks that writes the resolutions: found where
// the blocks put it, and never a byte outside the handle or the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "plugin/format/host/ResolutionResource.h"
#include "tests/plugin/format/ResourceBlocks.h"

namespace ov::format {
namespace {

using Bytes = ResourceBytes;

// Runs the walk on an exactly sized heap copy, so the sanitizer sees any byte past the end.
bool Write(Bytes* bytes, double h, double v) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes->size()]);
  std::copy(bytes->begin(), bytes->end(), copy.get());
  const bool written = SetResolutionInResources(copy.get(), bytes->size(), h, v);
  std::copy(copy.get(), copy.get() + bytes->size(), bytes->begin());
  return written;
}

TEST(ResolutionResource, WritesBigEndianFixedPointIntoTheFirstResolutionBlock) {
  // A block with an odd-length name and an odd data length comes first.
  const Bytes before = ResourceBlock("8BIM", 1006, "abc", Filled(5, 0x11));
  const Bytes resolution = ResourceBlock("8BIM", 1005, "", Filled(16, 0xAA));
  const Bytes second = ResourceBlock("8BIM", 1005, "", Filled(16, 0xBB));
  Bytes bytes = ConcatBytes({before, resolution, second});
  ASSERT_TRUE(Write(&bytes, 72.0, 300.5));

  Bytes expected = ConcatBytes({before, resolution, second});
  const std::size_t data = before.size() + 4 + 2 + 2 + 4;  // signature, id, empty name (padded), size
  const std::uint8_t h72[] = {0x00, 0x48, 0x00, 0x00};     // 72 * 65536
  const std::uint8_t v300[] = {0x01, 0x2C, 0x80, 0x00};    // 300.5 * 65536
  std::copy(h72, h72 + 4, expected.begin() + std::ptrdiff_t(data));
  std::copy(v300, v300 + 4, expected.begin() + std::ptrdiff_t(data + 8));
  EXPECT_EQ(bytes, expected);  // bytes 4 to 7 and 12 to 15 of the block, and the second block, untouched
}

TEST(ResolutionResource, LeavesEverythingAsItWasWhenItCannotWriteSafely) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Bytes other = ResourceBlock("8BIM", 1006, "x", Filled(4, 0x22));
  const Case cases[] = {
      {"no resolution block", ConcatBytes({other, ResourceBlock("8BIM", 1007, "", Filled(20, 0x33))})},
      {"resolution block of 12 bytes", ConcatBytes({other, ResourceBlock("8BIM", 1005, "", Filled(12, 0x44))})},
      {"resolution block of 15 bytes", ResourceBlock("8BIM", 1005, "name", Filled(15, 0x44))},
      {"data size past the end", ConcatBytes({other, ResourceBlock("8BIM", 1005, "", Filled(16, 0x55), 17)})},
      {"huge data size", ResourceBlock("8BIM", 1005, "", Filled(16, 0x55), 0xFFFFFFFFu)},
      {"huge size before the block", ConcatBytes({ResourceBlock("8BIM", 1006, "", Filled(2, 0), 0xFFFFFFFEu),
                                             ResourceBlock("8BIM", 1005, "", Filled(16, 0x66))})},
      {"header cut after the id", Bytes{'8', 'B', 'I', 'M', 0x03, 0xED}},
      {"header cut in the size", Bytes{'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0}},
      {"name longer than the bytes", Bytes{'8', 'B', 'I', 'M', 0x03, 0xED, 200, 'a'}},
      {"other signature", ResourceBlock("MeSa", 1005, "", Filled(16, 0x77))},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.bytes;
    EXPECT_FALSE(Write(&bytes, 300.0, 300.0)) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST(ResolutionResource, SkipsOtherSignaturesToTheResourceBlock) {
  const Bytes foreign = ResourceBlock("MeSa", 1005, "", Filled(16, 0x77));
  Bytes bytes = ConcatBytes({foreign, ResourceBlock("8BIM", 1005, "", Filled(16, 0))});
  ASSERT_TRUE(Write(&bytes, 1.0, 2.0));
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(foreign.size())), foreign);
  const std::size_t data = foreign.size() + 12;
  EXPECT_EQ(Bytes(bytes.begin() + std::ptrdiff_t(data), bytes.begin() + std::ptrdiff_t(data + 12)),
            (Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));
}

}  // namespace
}  // namespace ov::format
