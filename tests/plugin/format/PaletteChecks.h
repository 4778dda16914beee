// What the road tests check of an indexed picture read with a custom palette file: that it
// is drawn in the file's colours only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/HostDocument.h"

namespace ov::host {

// How many pixels of an indexed document show a colour that is none of the first `colours`
// red, green, blue triples of the palette file's bytes.
inline int PixelsOutsideTable(const HostDocument& d, const std::string& triples, int colours) {
  int foreign = 0;
  for (const std::uint8_t index : d.samples) {
    bool found = false;
    for (int k = 0; k < colours && !found; ++k)
      found = d.red[index] == std::uint8_t(triples[3 * k]) && d.green[index] == std::uint8_t(triples[3 * k + 1]) &&
              d.blue[index] == std::uint8_t(triples[3 * k + 2]);
    foreign += !found;
  }
  return foreign;
}

}  // namespace ov::host
