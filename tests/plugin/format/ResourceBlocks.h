// Test fixture: image-resource blocks as the format lays them out, written independently of
// the plug-in's walk over them, and lists of them (sound or hostile).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace ov::format {

using ResourceBytes = std::vector<std::uint8_t>;

// Signature, id, the length-prefixed name padded to even, the data size (declaredSize when
// not negative, else the data's own), the data padded to even.
inline ResourceBytes ResourceBlock(const std::string& signature, std::uint16_t id, const std::string& name,
                                   const ResourceBytes& data, std::int64_t declaredSize = -1) {
  ResourceBytes b(signature.begin(), signature.end());
  b.push_back(std::uint8_t(id >> 8));
  b.push_back(std::uint8_t(id));
  b.push_back(std::uint8_t(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  if ((1 + name.size()) % 2 != 0) b.push_back(0);
  const std::uint32_t size = declaredSize >= 0 ? std::uint32_t(declaredSize) : std::uint32_t(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(std::uint8_t(size >> shift));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) b.push_back(0);
  return b;
}

inline ResourceBytes ConcatBytes(std::initializer_list<ResourceBytes> parts) {
  ResourceBytes all;
  for (const ResourceBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline ResourceBytes Filled(std::size_t n, std::uint8_t value) { return ResourceBytes(n, value); }

}  // namespace ov::format
