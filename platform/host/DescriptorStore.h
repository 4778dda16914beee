// The stand-in host's scripting descriptors: an ordered list of keyed, typed values, kept in
// a host handle as bytes. The byte form is the host's own: "ovDS", a uint32 item count, then
// per item uint32 key, uint32 type, uint32 payload length and the payload (all
// little-endian). Payloads: integer int32; float double; unit float unit + double; boolean
// one byte; text and alias the characters (an alias holds a file path); enumerated type +
// value; class and reference a four-character value; object class + a nested descriptor;
// count uint32; string the length-prefixed characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostapi/HostApi.h"

namespace ov::host {

struct DescriptorItem {
  HostFourCC key = 0;
  HostFourCC type = 0;
  std::vector<std::uint8_t> payload;

  static DescriptorItem Integer(HostFourCC key, std::int32_t value);
  static DescriptorItem Float(HostFourCC key, double value);
  static DescriptorItem UnitFloat(HostFourCC key, HostFourCC unit, double value);
  static DescriptorItem Boolean(HostFourCC key, bool value);
  static DescriptorItem Text(HostFourCC key, const std::string& text);
  static DescriptorItem Alias(HostFourCC key, const std::string& path);
  static DescriptorItem Enumerated(HostFourCC key, HostFourCC enumType, HostFourCC value);
  static DescriptorItem Class(HostFourCC key, HostFourCC value);
  static DescriptorItem Reference(HostFourCC key, HostFourCC value);
  static DescriptorItem Object(HostFourCC key, HostFourCC classId, const std::vector<std::uint8_t>& descriptor);
  static DescriptorItem Count(HostFourCC key, std::uint32_t value);
  static DescriptorItem String(HostFourCC key, const std::string& text);  // at most 255 characters kept

  // Typed reads: false when the item is of another type or its payload has the wrong size.
  bool GetInteger(std::int32_t* value) const;
  bool GetFloat(double* value) const;
  bool GetUnitFloat(HostFourCC* unit, double* value) const;
  bool GetBoolean(bool* value) const;
  bool GetText(std::string* text) const;  // text and alias
  bool GetEnumerated(HostFourCC* enumType, HostFourCC* value) const;
  bool GetFourCC(HostFourCC* value) const;  // class and reference
  bool GetObjectValue(HostFourCC* classId, std::vector<std::uint8_t>* descriptor) const;
  bool GetCount(std::uint32_t* value) const;
  bool GetString(std::string* text) const;
};

std::vector<std::uint8_t> EncodeDescriptor(const std::vector<DescriptorItem>& items);
// False for bytes that are not a whole descriptor (any length past the end, bytes left over).
bool DecodeDescriptor(const std::uint8_t* bytes, std::size_t size, std::vector<DescriptorItem>* items);

// "ov2W" for 0x6F763257, for logs; bytes outside the printable range as \xNN.
std::string FourCCText(HostFourCC code);

}  // namespace ov::host
