// Loading and storing one sample of a given type at any alignment, as a 32-bit value:
// loads widen with the type's sign, stores keep the value's low bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace ov {

template <class T>
inline std::int32_t LoadSample(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline void StoreSample(std::uint8_t* p, std::int32_t v) {
  const T t = static_cast<T>(v);
  std::memcpy(p, &t, sizeof t);
}

}  // namespace ov
