/*
 * Turns a parsed property list into a PluginOffer and puts offers and values into words. OfferOf
 * reads the 'kind', 'mxsz', 'fmtf', 'fftE' and 'WrEx' properties. OfferRefusal checks an offer
 * against a command and falls back to the first other plug-in that offers it. SizeRefusal checks a
 * picture against the offer's limits. PropertyValueText formats the known keys and prints any
 * other key as hex bytes.
 */
#include "platform/host/PluginProperties.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/DescriptorStore.h"

namespace ov::host {

namespace {

// 'VXL ' -> "VXL"
std::string Extension(HostFourCC code) {
  std::string text = FourCCText(code);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string Code(HostFourCC code) { return "'" + FourCCText(code) + "'"; }

// An offer that is not known counts as offering everything, so a plug-in without a list is never
// refused. Otherwise, reading and writing also need the format kind.
bool Reads(const PluginOffer& o) { return !o.known || (o.format && o.reads); }
bool Writes(const PluginOffer& o) { return !o.known || (o.format && o.writes); }
bool Exports(const PluginOffer& o) { return !o.known || o.exporter; }

// What the plug-in is, for the start of a refusal.
std::string Is(const std::string& name, const PluginOffer& o) {
  // The order matters: exporters are tested first. A format module that both reads and writes
  // falls through to the line naming only readExtension.
  if (o.exporter) return name + " is an export plug-in: it exports images (ovhost export)";
  if (o.format && o.reads && !o.writes) return name + " reads " + o.readExtension + " files only";
  if (o.format && o.writes && !o.reads) return name + " writes " + o.writeExtension + " files only";
  if (o.format) return name + " is a format plug-in: it reads and writes " + o.readExtension + " files";
  return name + " is neither a format nor an export plug-in";
}

std::string With(const OtherPlugin& other) { return other.name + " (" + other.path + ")"; }

}  // namespace

PluginOffer OfferOf(const std::vector<PiplProperty>& properties) {
  PluginOffer o;
  const PiplProperty* kind = FindPiplProperty(properties, HostCode("kind"));
  // Without 'kind', known stays false and both maxima keep kHostMaxImageSide.
  if (kind == nullptr) return o;
  o.known = true;
  if (const PiplProperty* size = FindPiplProperty(properties, HostCode("mxsz"))) {
    // Width is the int16 at byte 0 and height the int16 at byte 2. A value of zero or less is
    // ignored, and min keeps each limit within the default. For example, 30000 x 0 gives maxWidth
    // 30000 (when the default is larger) and leaves maxHeight at the default.
    const std::int32_t width = PiplInt16(*size, 0), height = PiplInt16(*size, 2);
    if (width > 0) o.maxWidth = std::min(o.maxWidth, width);
    if (height > 0) o.maxHeight = std::min(o.maxHeight, height);
  }
  o.format = PiplUint32(*kind, 0) == HostCode("8BIF");
  o.exporter = PiplUint32(*kind, 0) == HostCode("8BEM");
  // Export modules and other kinds return here with no format fields set.
  if (!o.format) return o;
  const PiplProperty* flags = FindPiplProperty(properties, HostCode("fmtf"));
  // A missing or empty 'fmtf' gives bits 0, so the module neither reads nor writes.
  const std::uint8_t bits = flags != nullptr && !flags->data.empty() ? flags->data[0] : 0;
  const PiplProperty* read = FindPiplProperty(properties, HostCode("fftE"));
  const PiplProperty* write = FindPiplProperty(properties, HostCode("WrEx"));
  if (read != nullptr) o.readExtension = Extension(PiplUint32(*read, 0));
  if (write != nullptr) o.writeExtension = Extension(PiplUint32(*write, 0));
  o.reads = (bits & kFormatFlagCanRead) != 0;
  // The editor offers saving only to a module whose flags say so and which names the
  // extension it writes.
  o.writes = (bits & kFormatFlagCanWrite) != 0 && !o.writeExtension.empty();
  return o;
}

std::string OfferRefusal(const std::string& command, const std::string& name, const PluginOffer& offer,
                         const std::vector<OtherPlugin>& others) {
  // "read" and "open" are one command, as are "write" and "save". Any other command, such as
  // "about" or "info", reaches the final true and is always offered.
  const bool reading = command == "read" || command == "open", writing = command == "write" || command == "save";
  const bool demo = command == "demo", exporting = command == "export";
  auto offered = [&](const PluginOffer& o) {
    return reading ? Reads(o) : writing ? Writes(o) : demo ? Reads(o) && Writes(o) : exporting ? Exports(o) : true;
  };
  if (offered(offer)) return "";
  for (const OtherPlugin& other : others) {
    // Others with an unknown offer are skipped, although offered() would accept them, so only
    // plug-ins with a list are suggested.
    if (!other.offer.known || !offered(other.offer)) continue;
    const std::string with = " with " + With(other);
    // The extension named is the other plug-in's, not the refused one's.
    if (reading) return Is(name, offer) + "; " + command + " " + other.offer.readExtension + " files" + with;
    if (writing) return Is(name, offer) + "; " + command + " " + other.offer.writeExtension + " files" + with;
    if (demo) return Is(name, offer) + ": the demo saves and opens files; run it" + with;
    // This line is reached only for export, because any unrecognized command already returned at
    // the offered() check above.
    return Is(name, offer) + "; export images" + with;
  }
  const std::string cannot = reading ? "open files" : writing ? "save files" : demo ? "save files and open them" : "export images";
  return Is(name, offer) + ": it cannot " + cannot;
}

std::string SizeRefusal(const std::string& image, std::int32_t width, std::int32_t height, const std::string& name,
                        const PluginOffer& offer) {
  // Both bounds are inclusive: 32767 x 32767 fits a limit of 32767, while 65537 x 2 is refused.
  if (width <= offer.maxWidth && height <= offer.maxHeight) return "";
  return image + " is " + std::to_string(width) + " x " + std::to_string(height) + " pixels: " + name +
         " takes pictures of at most " + std::to_string(offer.maxWidth) + " x " + std::to_string(offer.maxHeight) +
         " pixels";
}

std::string PropertyValueText(const PiplProperty& p) {
  const HostFourCC key = p.key;
  char text[160];
  if (key == HostCode("kind")) {
    const HostFourCC kind = PiplUint32(p, 0);
    return Code(kind) + (kind == HostCode("8BIF") ? " (format module)" : kind == HostCode("8BEM") ? " (export module)" : "");
  }
  if (key == HostCode("fftE") || key == HostCode("WrEx")) return Code(PiplUint32(p, 0));
  if (key == HostCode("fmTC") || key == HostCode("RdTy") || key == HostCode("ffTt"))
    return "type " + Code(PiplUint32(p, 0)) + ", creator " + Code(PiplUint32(p, 4));
  if (key == HostCode("vers")) {
    const std::uint32_t v = PiplUint32(p, 0);
    // The high 16 bits print before the dot and the low 16 bits after it, so 0x00010000 prints
    // "1.0".
    std::snprintf(text, sizeof text, "%u.%u", v >> 16, v & 0xFFFF);
    return text;
  }
  if (key == HostCode("name")) return Quoted(PiplPascalString(p));
  if (key == HostCode("enbl") || key == HostCode("wx86")) return Quoted(PiplCString(p, 0));
  if (key == HostCode("mode")) {
    // The int16 is cast to uint16 so that a negative value prints as four hex digits, e.g. -1 as
    // 0xFFFF.
    std::snprintf(text, sizeof text, "0x%04X", unsigned(std::uint16_t(PiplInt16(p, 0))));
    return text;
  }
  if (key == HostCode("fmtf") && !p.data.empty()) {
    const std::uint8_t bits = p.data[0];
    std::string does;
    if (bits & kFormatFlagCanRead) does += "reads";
    if (bits & kFormatFlagCanWrite) does += does.empty() ? "writes" : ", writes";
    // For example, 0x78 has both 0x20 and 0x10 set and prints "0x78 (reads, writes)".
    std::snprintf(text, sizeof text, "0x%02X (%s)", bits, does.empty() ? "neither reads nor writes" : does.c_str());
    return text;
  }
  if (key == HostCode("mxsz")) return std::to_string(PiplInt16(p, 0)) + " x " + std::to_string(PiplInt16(p, 2));
  if (key == HostCode("mxch")) {
    std::string list;
    // Reads each whole int16 pair separated by spaces; a trailing odd byte is ignored.
    for (std::size_t at = 0; at + 2 <= p.data.size(); at += 2) list += (at ? " " : "") + std::to_string(PiplInt16(p, at));
    return list;
  }
  if (key == HostCode("hstm")) {
    // Layout: a uint32 at byte 0, codes at bytes 4 and 8, an int16 at byte 12 and a C string from
    // byte 14. The fixed part is cut off if it exceeds the 160-byte buffer.
    std::snprintf(text, sizeof text, "version %u, class %s, event %s, resource %d, scope ", PiplUint32(p, 0),
                  Code(PiplUint32(p, 4)).c_str(), Code(PiplUint32(p, 8)).c_str(), int(PiplInt16(p, 12)));
    return text + Quoted(PiplCString(p, 14));
  }
  // Any other key prints as spaced hex bytes. An 'fmtf' with no data also ends up here and prints
  // "(empty)".
  std::string hex;
  for (std::uint8_t b : p.data) {
    std::snprintf(text, sizeof text, "%s%02X", hex.empty() ? "" : " ", b);
    hex += text;
  }
  return hex.empty() ? "(empty)" : hex;
}

}  // namespace ov::host
