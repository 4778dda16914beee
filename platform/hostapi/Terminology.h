// Scripting terminology: the resource (type "TERM", the id a plug-in's property list names in
// its 'hstm' property) through which a plug-in tells the host the names, keys and types of
// the values it records, so that recorded requests can be shown and edited.
//
// Layout, numbers little-endian, texts length-prefixed (a length byte, then the characters),
// each text followed by a zero byte when that brings the next field to an even offset:
//   uint8 major version 1, uint8 minor 0, int16 language, int16 script, int16 suite count;
//   per suite: text vendor, text description, uint32 code, int16 level, int16 version,
//     int16 event count (0: no events are described this way), int16 class count;
//     per class: text name, uint32 code, text description, int16 property count;
//       per property: text name, uint32 key, uint32 type, text description, uint16 flags;
//       int16 element count (0);
//     int16 comparison count (0), int16 enumeration count;
//     per enumeration: uint32 code, int16 value count;
//       per value: text name, uint32 code, text description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostapi/HostApi.h"

constexpr const char* kTerminologyResourceType = "TERM";

struct TerminologyProperty {
  std::string name;
  HostFourCC key = 0;
  HostFourCC type = 0;
  std::string description;
  std::uint16_t flags = 0;
};

struct TerminologyClass {
  std::string name;
  HostFourCC code = 0;
  std::string description;
  std::vector<TerminologyProperty> properties;
};

struct TerminologyValue {
  std::string name;
  HostFourCC code = 0;
  std::string description;
};

struct TerminologyEnumeration {
  HostFourCC code = 0;
  std::vector<TerminologyValue> values;
};

struct TerminologySuite {
  std::string vendor;
  std::string description;
  HostFourCC code = 0;
  std::int16_t level = 0;
  std::int16_t version = 0;
  std::vector<TerminologyClass> classes;
  std::vector<TerminologyEnumeration> enumerations;
};

struct Terminology {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::int16_t language = 0;
  std::int16_t script = 0;
  std::vector<TerminologySuite> suites;
};

// False for bytes that are not a whole terminology: a count or text past the end, a padding
// byte that is not zero, events, elements or comparisons, or bytes left over.
bool ReadTerminology(const std::uint8_t* bytes, std::size_t size, Terminology* terminology);
