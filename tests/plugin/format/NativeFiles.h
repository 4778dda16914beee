// Test fixture: native files of real pixels on disk, open as the host's data fork.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/host/support/HostTestSupport.h"
#include "tests/plugin/format/EndlessHeaders.h"
#include "tests/support/VxlTestFile.h"

namespace ov::format {

using ov::testing::VxlBytes;

inline VxlBytes WriteNative(const ov::testing::TestFile& file, ov::testing::WrittenFile* written = nullptr) {
  ov::testing::WrittenFile out;
  EXPECT_EQ(ov::testing::WriteTestFile(file, &out), 0);
  if (written != nullptr) *written = out;
  return out.bytes;
}

inline ov::testing::TestChunk Chunk(std::uint32_t key, const VxlBytes& bytes) { return {key, bytes}; }

inline constexpr std::uint32_t kHostChunkKey = 0x6F763223;       // 'ov2#'
inline constexpr std::uint32_t kImageResourcesKey = 0x3842494D;  // '8BIM'

// An 'ov2#' chunk as the write road stores it: big-endian tag, version, mode, reserved,
// horizontal and vertical resolution in 16.16.
inline VxlBytes HostChunkBytes(std::uint32_t version, std::uint16_t mode, std::uint32_t horizontal, std::uint32_t vertical) {
  VxlBytes b;
  for (std::uint32_t v : {kHostChunkKey, version}) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
  }
  b.push_back(std::uint8_t(mode >> 8));
  b.push_back(std::uint8_t(mode));
  b.push_back(0);
  b.push_back(0);
  for (std::uint32_t v : {horizontal, vertical}) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
  }
  return b;
}

// Bytes that no deflate shrinks much.
inline VxlBytes NoiseBytes(std::size_t n, std::uint32_t seed) {
  VxlBytes bytes(n);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = std::uint8_t(seed >> 24);
  }
  return bytes;
}

// Files in a scratch folder, each open for reading as a data fork until the fixture ends.
class DataForks {
 public:
  explicit DataForks(const std::string& name) : folder_(name) {}
  ~DataForks() {
    for (HANDLE f : open_) CloseHandle(f);
  }
  std::intptr_t Open(const std::wstring& name, const VxlBytes& bytes) {
    EXPECT_TRUE(folder_.Write(name, std::string(bytes.begin(), bytes.end())));
    HANDLE file = CreateFileW(folder_.File(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    open_.push_back(file);
    return reinterpret_cast<std::intptr_t>(file);
  }

 private:
  ov::testing::ScratchFolder folder_;
  std::vector<HANDLE> open_;
};

}  // namespace ov::format
