#include <gtest/gtest.h>

#include "tests/codec/format/ContainerFixtures.h"

namespace ov {
namespace {

std::string Hex(const fixtures::Bytes& b) {
  std::string s;
  char buf[4];
  for (std::uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02X ", v);
    s += buf;
  }
  return s;
}

TEST(ContainerWriter, ProducesTheHandComputedFiles) {
  for (const fixtures::Fixture& f : fixtures::AllFixtures()) {
    const fixtures::Bytes written = fixtures::Write(f.name);
    EXPECT_EQ(Hex(written), Hex(f.expected)) << f.name;
    EXPECT_EQ(fixtures::ReadFixtureFile(f.name), f.expected) << f.name << " (the fixture file under the tests)";
  }
}

}  // namespace
}  // namespace ov
