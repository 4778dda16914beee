/*
 * Walks the resource block list from the start, checking each block's header and data size against
 * the bytes left before reading or skipping it, and overwrites the two resolution fields of the
 * first matching block in place. A block with the right id but another signature is stepped over
 * like any other.
 */
#include "plugin/format/host/ResolutionResource.h"

#include "plugin/format/codec/BigEndian.h"
#include "plugin/format/windows/FixedPoint.h"

namespace ov::format {

bool SetResolutionInResources(std::uint8_t* bytes, std::size_t size, double horizontal, double vertical) {
  std::size_t at = 0;
  // Signature, id and the name's length byte must be there before anything is read.
  while (bytes != nullptr && size - at >= 7) {
    const std::uint8_t* block = bytes + at;
    const bool resourceBlock = block[0] == '8' && block[1] == 'B' && block[2] == 'I' && block[3] == 'M';
    const std::uint16_t id = LoadBigEndian16(block + 4);
    // An empty name takes (0 + 2) & ~1 = 2 bytes and a 5-character one takes 6, making the header
    // 12 or 16 bytes.
    const std::size_t nameField = (std::size_t(block[6]) + 2) & ~std::size_t(1);  // length byte + name, even
    const std::size_t header = 6 + nameField + 4;
    if (size - at < header) return false;
    const std::uint32_t dataSize = LoadBigEndian32(block + 6 + nameField);
    const std::size_t dataAt = at + header;
    if (dataSize > size - dataAt) return false;
    if (resourceBlock && id == kResolutionInfoId) {
      if (dataSize < kResolutionInfoMinSize) return false;
      StoreBigEndian32(bytes + dataAt, std::uint32_t(DoubleToFixed(horizontal)));
      StoreBigEndian32(bytes + dataAt + 8, std::uint32_t(DoubleToFixed(vertical)));
      return true;
    }
    const std::size_t padded = std::size_t(dataSize) + (dataSize & 1);
    if (padded >= size - dataAt) return false;  // nothing can follow
    at = dataAt + padded;
  }
  return false;
}

}  // namespace ov::format
