// Test fixture: native files of real pixels on disk, open as the host's data fork, and the
// hand-made files whose header never completes.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/host/support/HostTestSupport.h"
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

// Bytes that no deflate shrinks much.
inline VxlBytes NoiseBytes(std::size_t n, std::uint32_t seed) {
  VxlBytes bytes(n);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = std::uint8_t(seed >> 24);
  }
  return bytes;
}

// The signature, a layer-0 length, then one chunk whose declared length runs past the end
// of the file, padded with zeros to `size` bytes: the header never completes.
inline VxlBytes LongChunkFile(std::size_t size) {
  VxlBytes bytes = {'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0A};
  const std::uint8_t layer0[] = {0xFF, 0xFF, 0xFF, 0xFF};  // 30 bits: 2^30 - 1
  bytes.insert(bytes.end(), layer0, layer0 + 4);
  bytes.push_back(0x01);  // one chunk
  bytes.push_back(0x70);  // keyed records
  bytes.insert(bytes.end(), layer0, layer0 + 4);  // of 2^30 - 1 bytes
  bytes.resize(size, 0);
  return bytes;
}

// The signature, a layer-0 length, then a chunk list that declares more chunks than the
// file holds, each a complete version chunk: every byte of the header has to be parsed
// again whenever the decoder is handed more of it.
inline VxlBytes ManyChunksFile(std::size_t size) {
  VxlBytes bytes = {'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  while (bytes.size() + 3 <= size) {
    bytes.push_back(0x40);  // version
    bytes.push_back(0x01);  // one byte
    bytes.push_back(0x09);
  }
  bytes.resize(size, 0x40);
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
