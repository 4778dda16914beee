// Hand-made native files whose header never completes, for the tests and the benchmark of
// the header probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ov::format {

// The signature, a layer-0 length, then one chunk whose declared length runs past the end
// of the file, padded with zeros to `size` bytes: the header never completes.
inline std::vector<std::uint8_t> LongChunkFile(std::size_t size) {
  std::vector<std::uint8_t> bytes = {'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0A};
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
inline std::vector<std::uint8_t> ManyChunksFile(std::size_t size) {
  std::vector<std::uint8_t> bytes = {'V', 'X', 'L', 'G', 0x0D, 0x0A, 0x89, 0x0A,
                                     0xFF, 0xFF, 0xFF, 0xFF,   // layer-0 length
                                     0xFF, 0xFF, 0xFF, 0xFF};  // 2^30 - 1 chunks
  while (bytes.size() + 3 <= size) {
    bytes.push_back(0x40);  // version
    bytes.push_back(0x01);  // one byte
    bytes.push_back(0x09);
  }
  bytes.resize(size, 0x40);
  return bytes;
}

}  // namespace ov::format
