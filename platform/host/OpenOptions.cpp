/*
 * Parses the open and save command arguments into descriptor items for the plug-in.
 * ParseOpenOptions walks the arguments in order. Each option that takes a value checks it, then
 * records it both as the value the plug-in will read back and as one or more descriptor items. Any
 * bad value stops the whole parse with a reason. Number and Numbers do the numeric checks, and
 * ModeName maps a mode key back to its --mode word.
 */
#include "platform/host/OpenOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/host/HostArguments.h"
#include "platform/imagefile/FileNames.h"

namespace ov::host {

namespace {

constexpr auto Code = HostCode;

// A whole text as a finite number, else false.
bool Number(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // errno is cleared so that an overflow strtod reports, as for 1e999, is caught. isfinite also
  // refuses the inf and nan that strtod accepts, and a trailing character such as the p of 12px
  // leaves end short of the terminator.
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(*value);
}

// Numbers separated by one character.
bool Numbers(const std::string& text, char separator, std::size_t count, std::vector<double>* values) {
  values->clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The last field runs to the end of the text. With count 4, the text 1,2,3,4,5 gives a fourth
    // field of 4,5, which fails Number; 1,2,3 finds no third separator and fails at npos.
    const std::size_t end = i + 1 < count ? text.find(separator, start) : text.size();
    if (end == std::string::npos) return false;
    double v = 0;
    if (!Number(text.substr(start, end - start), &v)) return false;
    values->push_back(v);
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string ModeName(format::ModeKey key) {
  for (const ModeNaming& m : kModeNames)
    if (m.key == key) return m.name;
  return "?";
}

bool ParseOpenOptions(const std::vector<std::string>& args, OpenOptions* options, std::string* error) {
  const HostFourCC px = Code("#Pxl");
  *options = OpenOptions{};
  std::vector<DescriptorItem>& d = options->descriptor;
  bool sized = false;
  // Options may repeat. Apart from --size and --percent, a repeat appends its descriptor items
  // again and overwrites the earlier recorded value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!OpenOptionTakesValue(a)) {  // --dialog
      options->dialog = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      *error = "unknown option or missing value: " + a;
      return false;
    }
    // Advances past the value, so the loop's own increment lands on the next option.
    const std::string& v = args[++i];
    std::vector<double> n;
    // Recorded before its value is checked; a bad value fails the whole parse anyway.
    if (a != "--speed") options->notForTheDialog.push_back(a);
    if (a == "--crop") {
      if (!Numbers(v, ',', 4, &n)) {
        *error = "--crop wants four numbers L,T,W,H (not " + v + ")";
        return false;
      }
      // The message quotes the text up to the second comma: for -5,3,100,100 it shows -5,3.
      if (n[0] < 0 || n[1] < 0) {
        *error = "--crop wants its origin L,T at 0,0 or inside the image, not at " + v.substr(0, v.find(',', v.find(',') + 1));
        return false;
      }
      // A fraction is allowed here: 0.5 is refused and 1.5 passes.
      if (n[2] < 1 || n[3] < 1) {
        *error = "--crop wants a width and height W,H of at least 1 (not " + v + ")";
        return false;
      }
      options->cropText = v;
      options->replayed.cropLeft = {true, n[0]};
      options->replayed.cropTop = {true, n[1]};
      options->replayed.cropWidth = {true, n[2]};
      options->replayed.cropHeight = {true, n[3]};
      d.push_back(DescriptorItem::UnitFloat(Code("ov2L"), px, n[0]));
      d.push_back(DescriptorItem::UnitFloat(Code("ov2T"), px, n[1]));
      d.push_back(DescriptorItem::UnitFloat(Code("ov2W"), px, n[2]));
      d.push_back(DescriptorItem::UnitFloat(Code("ov2H"), px, n[3]));
    } else if (a == "--size") {
      // sized is shared, so a second --size is refused, and so is --size with --percent in either
      // order.
      if (sized) {
        *error = "give --size or --percent, not both";
        return false;
      }
      // The plug-in's replay ignores a pixel size outside 2 to 29,999 and would give the
      // crop's size instead; --percent is brought down to fit.
      if (!Numbers(v, 'x', 2, &n) || n[0] < 2 || n[1] < 2 || n[0] > 29999 || n[1] > 29999) {
        *error = "--size wants WxH of 2 to 29999 pixels a side (not " + v +
                 "): an open ignores a pixel size outside that range; for larger pictures give --percent, which is "
                 "brought down to 29999 pixels a side";
        return false;
      }
      sized = true;
      options->replayed.scaleWidth = {true, n[0]};
      options->replayed.scaleHeight = {true, n[1]};
      d.push_back(DescriptorItem::UnitFloat(Code("ov2!"), px, n[0]));
      d.push_back(DescriptorItem::UnitFloat(Code("ov2@"), px, n[1]));
    } else if (a == "--percent") {
      double p = 0;
      // The plug-in reads whole percents: a fraction would be cut, and one below 1 would
      // become the whole size.
      if (sized) {
        *error = "give --size or --percent, not both";
        return false;
      }
      // p != floor(p) refuses a fractional percent such as 12.5.
      if (!Number(v, &p) || p < 1 || p != std::floor(p) || p > kLargestPercent) {
        *error = "--percent wants a whole number of percent from 1 to " + std::to_string(kLargestPercent) + " (not " + v +
                 "); for other sizes give --size WxH in pixels";
        return false;
      }
      sized = true;
      options->replayed.scaleWidth = options->replayed.scaleHeight = {true, p};
      options->replayed.widthInPercent = options->replayed.heightInPercent = true;
      d.push_back(DescriptorItem::UnitFloat(Code("ov2!"), Code("#Prc"), p));
      d.push_back(DescriptorItem::UnitFloat(Code("ov2@"), Code("#Prc"), p));
    } else if (a == "--resolution") {
      double r = 0;
      if (!Number(v, &r) || r <= 0) {
        *error = "--resolution wants pixels per inch above 0";
        return false;
      }
      options->replayed.resolution = {true, r};
      d.push_back(DescriptorItem::UnitFloat(Code("ov2$"), Code("#Rsl"), r));
    } else if (a == "--mode") {
      HostFourCC key = 0;
      // The custom entry never sets key. A custom palette is taken only through PaletteFileOfMode
      // below; otherwise the word falls through to the error for key 0.
      for (const ModeNaming& m : kModeNames)
        if (v == m.name && m.key != format::kModeIndexedCustom) key = m.key;
      if (const std::string palette = PaletteFileOfMode(v); !palette.empty()) {
        // A palette file without one whole colour would give a black picture: refused before
        // the plug-in is called. One that cannot be looked at is left to the plug-in to tell.
        std::error_code ec;
        // The error_code form does not throw. A size that cannot be read sets ec and skips the
        // check.
        const std::uintmax_t bytes = std::filesystem::file_size(FilePath(palette), ec);
        // A size of 0 is reported as empty, and 1 or 2 bytes as holding no whole colour.
        if (!ec && bytes < 3) {
          *error = "the palette file " + palette + (bytes == 0 ? " is empty" : " holds no whole colour") +
                   ": a palette file holds 1 to 256 colours of three bytes each (red, green, blue)";
          return false;
        }
        d.push_back(DescriptorItem::Enumerated(Code("ov2M"), Code("ov2m"), Code("ov2c")));
        d.push_back(DescriptorItem::Alias(Code("ov2s"), palette));
        options->modeKey = format::kModeIndexedCustom;
        options->paletteFile = palette;
        // Skips the ordinary mode item pushed at the end of this branch.
        continue;
      }
      if (key == 0) {
        *error = "--mode wants rgb, gray, duotone, optimal, system, custom=FILE, cmyk, lab or multichannel";
        return false;
      }
      options->modeKey = key;
      d.push_back(DescriptorItem::Enumerated(Code("ov2M"), Code("ov2m"), key));
    } else if (a == "--speed") {
      HostFourCC key = v == "hq" ? Code("ov2%") : v == "fast" ? Code("ov2*") : v == "turbo" ? Code("ov2^") : 0;
      if (key == 0) {
        *error = "--speed wants hq, fast or turbo";
        return false;
      }
      options->speed = v;
      d.push_back(DescriptorItem::Enumerated(Code("ov2A"), Code("ov2C"), key));
    } else {
      *error = "unknown option: " + a;
      return false;
    }
  }
  return true;
}

bool ParseSaveOptions(const std::vector<std::string>& args, std::vector<DescriptorItem>* descriptor, std::string* error) {
  // No arguments means lossless; --lossy may repeat, and anything else fails.
  bool lossy = false;
  for (const std::string& a : args) {
    if (a != "--lossy") {
      *error = "unknown option: " + a;
      return false;
    }
    lossy = true;
  }
  *descriptor = {DescriptorItem::Enumerated(Code("ov2E"), Code("ov2e"), lossy ? Code("ov2w") : Code("ov2p"))};
  return true;
}

}  // namespace ov::host
