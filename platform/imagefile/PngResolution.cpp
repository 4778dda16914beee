/*
 * Reads and writes PNG physical resolution. ReadPngResolution walks chunks through a BoundedReader
 * that refuses reads past the end, stopping at the first IDAT or IEND, and accepts only a pHYs of
 * 9 bytes with a matching CRC and metre units. PixelsPerMetre and PixelsPerInch convert between
 * the two units so that common whole-number resolutions survive a round trip.
 */
#include "platform/imagefile/PngResolution.h"

#include <cmath>
#include <cstring>

#include <zlib.h>

namespace ov {

namespace {

constexpr double kMetresPerInch = 0.0254;

// Assembles four bytes most significant first.
std::uint32_t LoadBigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Reads forward through the bytes; every read says whether the bytes were there.
class BoundedReader {
 public:
  BoundedReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Left() const { return size_ - position_; }
  const std::uint8_t* Here() const { return data_ + position_; }
  bool Skip(std::size_t n) {
    if (n > Left()) return false;
    position_ += n;
    return true;
  }
  bool BigEndian32(std::uint32_t* value) {
    if (Left() < 4) return false;
    *value = LoadBigEndian32(Here());
    position_ += 4;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace

bool ReadPngResolution(const std::uint8_t* data, std::size_t size, double* horizontal, double* vertical) {
  if (data == nullptr) return false;
  BoundedReader in(data, size);
  // Fewer than eight bytes, or any different start, is no PNG.
  if (in.Left() < sizeof kPngSignature || std::memcmp(in.Here(), kPngSignature, sizeof kPngSignature) != 0) return false;
  in.Skip(sizeof kPngSignature);
  for (;;) {
    std::uint32_t length = 0;
    // PNG limits chunk lengths to 2^31 - 1; larger values mark damage.
    if (!in.BigEndian32(&length) || length > 0x7FFFFFFFu) return false;
    // The type and data, then the CRC over both.
    if (in.Left() < 4 || in.Left() - 4 < std::size_t(length) + 4) return false;
    // Points at the four type bytes; the data follows directly, which lets one crc32 call cover
    // both.
    const std::uint8_t* typeAndData = in.Here();
    // pHYs must come before the image data, so reaching IDAT or IEND means there is none.
    if (std::memcmp(typeAndData, "IDAT", 4) == 0 || std::memcmp(typeAndData, "IEND", 4) == 0) return false;
    const bool resolution = std::memcmp(typeAndData, "pHYs", 4) == 0;
    // Cannot fail: the check above made sure the type, data and CRC are all present.
    in.Skip(4 + std::size_t(length));
    std::uint32_t crc = 0;
    in.BigEndian32(&crc);
    if (!resolution) continue;
    // Only pHYs chunks have their CRC checked; other chunks are skipped unchecked.
    if (length != 9 || crc32(crc32(0, nullptr, 0), typeAndData, 4 + 9) != crc) return false;
    const std::uint32_t x = LoadBigEndian32(typeAndData + 4), y = LoadBigEndian32(typeAndData + 8);
    // Unit 1 is metres; unit 0 gives only an aspect ratio, so it is refused.
    if (typeAndData[12] != 1 || x == 0 || y == 0 || x > 0x7FFFFFFFu || y > 0x7FFFFFFFu) return false;
    *horizontal = PixelsPerInch(x);
    *vertical = PixelsPerInch(y);
    return true;
  }
}

std::uint32_t PixelsPerMetre(double pixelsPerInch) {
  // Written as a negated comparison so NaN, zero and negatives all give 0.
  if (!(pixelsPerInch > 0)) return 0;
  // For example 72 ppi gives 72 / 0.0254 = 2834.6, rounded to 2835.
  const double metre = std::round(pixelsPerInch / kMetresPerInch);
  return metre >= 2147483647.0 ? 0x7FFFFFFFu : std::uint32_t(metre);
}

double PixelsPerInch(std::uint32_t pixelsPerMetre) {
  const double exact = pixelsPerMetre * kMetresPerInch;
  const double whole = std::round(exact);
  // 2835 gives 72.009, rounded to 72, and PixelsPerMetre(72) is 2835 again, so 72 is returned;
  // 1000 gives 25.4, but 25 converts back to 984, so 25.4 stays.
  return whole > 0 && PixelsPerMetre(whole) == pixelsPerMetre ? whole : exact;
}

}  // namespace ov
