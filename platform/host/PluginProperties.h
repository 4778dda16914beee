// What a plug-in offers, read from its property list as the image editor reads it: its kind
// (format or export module), the format flags (reads, writes) and the extensions it reads
// and writes. ovhost refuses a command the plug-in does not offer before calling it, naming
// a plug-in beside it that does. Also the property values as `ovhost info` prints them.
// Free of Windows calls.
#pragma once

#include <string>
#include <vector>

#include "platform/hostapi/Pipl.h"

namespace ov::host {

// Format flags bits of the 'fmtf' property.
constexpr std::uint8_t kFormatFlagCanRead = 0x20;
constexpr std::uint8_t kFormatFlagCanWrite = 0x10;

struct PluginOffer {
  bool known = false;  // the plug-in has a property list; without one nothing is refused
  bool format = false, exporter = false;
  bool reads = false, writes = false;  // format modules only
  std::string readExtension, writeExtension;  // "VXL", "FIF"; empty when none
  // The largest picture it takes: its 'mxsz' (width, then height, as info prints it), and
  // never more than the records carry.
  std::int32_t maxWidth = kHostMaxImageSide, maxHeight = kHostMaxImageSide;
};

PluginOffer OfferOf(const std::vector<PiplProperty>& properties);

// A plug-in found beside the one named: its name ("Orvanta 2") and where it is, as the user
// would name it.
struct OtherPlugin {
  std::string name, path;
  PluginOffer offer;
};

// Empty when the plug-in offers what the command asks (read, open, write, save, export,
// demo; about and info ask nothing), else why not, with the first of the others that offers
// it: "Orvanta 2 FIF reads FIF files only; save VXL files with Orvanta 2 (<path>)".
std::string OfferRefusal(const std::string& command, const std::string& name, const PluginOffer& offer,
                         const std::vector<OtherPlugin>& others);

// Empty when a picture of width x height fits what the plug-in takes, else why not, naming
// the image: "big.png is 65537 x 2 pixels: Orvanta 2 takes pictures of at most 32767 x 32767
// pixels".
std::string SizeRefusal(const std::string& image, std::int32_t width, std::int32_t height, const std::string& name,
                        const PluginOffer& offer);

// A property's value in words: "'8BIF'", "1.0", "\"Orvanta 2.0\"", "0x78 (reads, writes)"...
std::string PropertyValueText(const PiplProperty& property);

}  // namespace ov::host
