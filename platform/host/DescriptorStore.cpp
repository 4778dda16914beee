/*
 * Builds, reads and serializes the host's descriptor items. Each factory packs its value into a
 * payload with Put32 and PutDouble, and each typed read gives it back only when the type tag and
 * the payload size both match. EncodeDescriptor and DecodeDescriptor turn a whole list into the
 * "ovDS" byte form and back. An object's payload carries a complete encoded descriptor after its
 * class id, which a caller passes through DecodeDescriptor once more to reach the nested items.
 * FourCCText renders a code for logs.
 */
#include "platform/host/DescriptorStore.h"

#include <cstdio>
#include <cstring>

namespace ov::host {

namespace {

// The first four bytes of every encoded descriptor; DecodeDescriptor refuses bytes that begin
// otherwise.
constexpr std::uint8_t kMagic[4] = {'o', 'v', 'D', 'S'};

// Least significant byte first: 0x6F763257 goes out as 57 32 76 6F, and Get32 reassembles it in
// the same order.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Copies the double's bytes as they lie in memory, so their order is the machine's; GetDouble
// copies them back the same way. The memcpy also avoids reading through a misaligned pointer.
void PutDouble(std::vector<std::uint8_t>& out, double v) {
  std::uint8_t b[8];
  std::memcpy(b, &v, 8);
  out.insert(out.end(), b, b + 8);
}

double GetDouble(const std::uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

DescriptorItem Make(HostFourCC key, HostFourCC type, std::vector<std::uint8_t> payload) {
  DescriptorItem item;
  item.key = key;
  item.type = type;
  item.payload = std::move(payload);
  return item;
}

}  // namespace

DescriptorItem DescriptorItem::Integer(HostFourCC key, std::int32_t value) {
  std::vector<std::uint8_t> p;
  // A negative value is stored as its two's-complement bits, so -1 becomes FF FF FF FF, and
  // GetInteger casts it back to -1.
  Put32(p, std::uint32_t(value));
  return Make(key, kHostTypeInteger, p);
}

DescriptorItem DescriptorItem::Float(HostFourCC key, double value) {
  std::vector<std::uint8_t> p;
  PutDouble(p, value);
  return Make(key, kHostTypeFloat, p);
}

DescriptorItem DescriptorItem::UnitFloat(HostFourCC key, HostFourCC unit, double value) {
  std::vector<std::uint8_t> p;
  Put32(p, unit);
  PutDouble(p, value);
  return Make(key, kHostTypeUnitFloat, p);
}

DescriptorItem DescriptorItem::Boolean(HostFourCC key, bool value) {
  // Stored as 1 or 0, while GetBoolean reads any nonzero byte as true.
  return Make(key, kHostTypeBoolean, {std::uint8_t(value ? 1 : 0)});
}

DescriptorItem DescriptorItem::Text(HostFourCC key, const std::string& text) {
  // No length prefix or terminator: the payload length written by EncodeDescriptor is what bounds
  // the text. Alias below stores its path the same way.
  return Make(key, kHostTypeText, std::vector<std::uint8_t>(text.begin(), text.end()));
}

DescriptorItem DescriptorItem::Alias(HostFourCC key, const std::string& path) {
  return Make(key, kHostTypeAlias, std::vector<std::uint8_t>(path.begin(), path.end()));
}

DescriptorItem DescriptorItem::Enumerated(HostFourCC key, HostFourCC enumType, HostFourCC value) {
  std::vector<std::uint8_t> p;
  Put32(p, enumType);
  Put32(p, value);
  return Make(key, kHostTypeEnumerated, p);
}

DescriptorItem DescriptorItem::Class(HostFourCC key, HostFourCC value) {
  std::vector<std::uint8_t> p;
  Put32(p, value);
  return Make(key, kHostTypeClass, p);
}

DescriptorItem DescriptorItem::Reference(HostFourCC key, HostFourCC value) {
  std::vector<std::uint8_t> p;
  Put32(p, value);
  return Make(key, kHostTypeReference, p);
}

// The descriptor bytes follow the class id unchecked; whether they decode is found only when
// GetObjectValue's result is passed to DecodeDescriptor.
DescriptorItem DescriptorItem::Object(HostFourCC key, HostFourCC classId, const std::vector<std::uint8_t>& descriptor) {
  std::vector<std::uint8_t> p;
  Put32(p, classId);
  p.insert(p.end(), descriptor.begin(), descriptor.end());
  return Make(key, kHostTypeObject, p);
}

DescriptorItem DescriptorItem::Count(HostFourCC key, std::uint32_t value) {
  std::vector<std::uint8_t> p;
  Put32(p, value);
  return Make(key, kHostTypeCount, p);
}

DescriptorItem DescriptorItem::String(HostFourCC key, const std::string& text) {
  // The length prefix is one byte, so longer text is cut: 300 characters become prefix 255 and the
  // first 255 characters.
  const std::size_t n = text.size() < 255 ? text.size() : 255;
  std::vector<std::uint8_t> p{std::uint8_t(n)};
  p.insert(p.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
  return Make(key, kHostTypeString, p);
}

bool DescriptorItem::GetInteger(std::int32_t* value) const {
  // The exact size check also keeps Get32 from reading past a short payload taken from decoded
  // bytes.
  if (type != kHostTypeInteger || payload.size() != 4) return false;
  *value = std::int32_t(Get32(payload.data()));
  return true;
}

bool DescriptorItem::GetFloat(double* value) const {
  if (type != kHostTypeFloat || payload.size() != 8) return false;
  *value = GetDouble(payload.data());
  return true;
}

bool DescriptorItem::GetUnitFloat(HostFourCC* unit, double* value) const {
  if (type != kHostTypeUnitFloat || payload.size() != 12) return false;
  *unit = Get32(payload.data());
  *value = GetDouble(payload.data() + 4);
  return true;
}

bool DescriptorItem::GetBoolean(bool* value) const {
  if (type != kHostTypeBoolean || payload.size() != 1) return false;
  *value = payload[0] != 0;
  return true;
}

bool DescriptorItem::GetText(std::string* text) const {
  // No size check, since text of any length, even none, is valid.
  if (type != kHostTypeText && type != kHostTypeAlias) return false;
  text->assign(payload.begin(), payload.end());
  return true;
}

bool DescriptorItem::GetEnumerated(HostFourCC* enumType, HostFourCC* value) const {
  if (type != kHostTypeEnumerated || payload.size() != 8) return false;
  *enumType = Get32(payload.data());
  *value = Get32(payload.data() + 4);
  return true;
}

bool DescriptorItem::GetFourCC(HostFourCC* value) const {
  if ((type != kHostTypeClass && type != kHostTypeReference) || payload.size() != 4) return false;
  *value = Get32(payload.data());
  return true;
}

bool DescriptorItem::GetObjectValue(HostFourCC* classId, std::vector<std::uint8_t>* descriptor) const {
  // Only the 4-byte class id is required; the nested descriptor may be empty.
  if (type != kHostTypeObject || payload.size() < 4) return false;
  *classId = Get32(payload.data());
  descriptor->assign(payload.begin() + 4, payload.end());
  return true;
}

bool DescriptorItem::GetCount(std::uint32_t* value) const {
  if (type != kHostTypeCount || payload.size() != 4) return false;
  *value = Get32(payload.data());
  return true;
}

bool DescriptorItem::GetString(std::string* text) const {
  // The prefix must match the rest exactly. For example, {3,'a','b','c'} reads as "abc", but
  // {3,'a','b'} and an empty payload give false.
  if (type != kHostTypeString || payload.empty() || payload.size() != std::size_t(payload[0]) + 1) return false;
  text->assign(payload.begin() + 1, payload.end());
  return true;
}

std::vector<std::uint8_t> EncodeDescriptor(const std::vector<DescriptorItem>& items) {
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  Put32(out, std::uint32_t(items.size()));
  for (const DescriptorItem& item : items) {
    Put32(out, item.key);
    Put32(out, item.type);
    Put32(out, std::uint32_t(item.payload.size()));
    out.insert(out.end(), item.payload.begin(), item.payload.end());
  }
  return out;
}

// Items decoded before a failure stay in *items, so a caller must go by the return value alone.
bool DecodeDescriptor(const std::uint8_t* bytes, std::size_t size, std::vector<DescriptorItem>* items) {
  items->clear();
  if (bytes == nullptr || size < 8 || std::memcmp(bytes, kMagic, 4) != 0) return false;
  const std::uint32_t count = Get32(bytes + 4);
  std::size_t at = 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    // at never exceeds size here, so size - at cannot wrap; it checks that key, type and length
    // are all present.
    if (size - at < 12) return false;
    DescriptorItem item;
    item.key = Get32(bytes + at);
    item.type = Get32(bytes + at + 4);
    const std::uint32_t length = Get32(bytes + at + 8);
    at += 12;
    // Compared against what remains rather than at + length, so a huge length cannot overflow the
    // sum and pass.
    if (length > size - at) return false;
    item.payload.assign(bytes + at, bytes + at + length);
    at += length;
    items->push_back(std::move(item));
  }
  // Leftover bytes fail: for example, count 0 with size 8 is true, but count 0 with size 9 is
  // false.
  return at == size;
}

std::string FourCCText(HostFourCC code) {
  std::string text;
  // Highest byte first, so 0x6F763257 reads "ov2W".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>(code >> shift);
    if (c >= 32 && c < 127) {
      text.push_back(char(c));
    } else {
      char escaped[5];
      // Five bytes hold the four characters of \xNN and the terminator; a byte of 1 becomes \x01.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

}  // namespace ov::host
