// Plug-in property lists: the resource (type "PIPL", id 16000) through which a plug-in
// tells the host what it is, which modes and files it takes and the name of its entry point.
//
// Layout, all numbers little-endian: int16 version 0, int32 property count, then each
// property as uint32 vendor '8BIM', uint32 key, int32 id 0, int32 data length, the data, and
// zero bytes up to a multiple of 4. Four-character values are stored as uint32 numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostapi/HostApi.h"

constexpr int kPiplResourceId = 16000;
constexpr const char* kPiplResourceType = "PIPL";
constexpr HostFourCC kPiplVendor = HostCode("8BIM");

struct PiplProperty {
  HostFourCC vendor = 0;
  HostFourCC key = 0;
  std::int32_t id = 0;
  std::vector<std::uint8_t> data;
};

// False for a list that is malformed in any way: a length or count past the bytes, padding
// that is not zero, or bytes left over.
bool ReadPipl(const std::uint8_t* bytes, std::size_t size, std::vector<PiplProperty>* properties);

// The first property with the key, or null.
const PiplProperty* FindPiplProperty(const std::vector<PiplProperty>& properties, HostFourCC key);

// Values inside a property's data; out of range reads give 0 or an empty text.
std::uint32_t PiplUint32(const PiplProperty& p, std::size_t offset);
std::int16_t PiplInt16(const PiplProperty& p, std::size_t offset);
std::string PiplCString(const PiplProperty& p, std::size_t offset);  // up to the NUL
std::string PiplPascalString(const PiplProperty& p);                 // length byte first
