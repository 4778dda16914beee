// The options of ovhost's open and save commands, turned into the scripting descriptor that a
// recorded action would replay: a command runs exactly what a script would.
#pragma once

#include <string>
#include <vector>

#include "platform/host/DescriptorStore.h"
#include "plugin/format/codec/ModeKeys.h"
#include "plugin/format/scripting/ReplayClamp.h"

namespace ov::host {

struct OpenOptions {
  std::vector<DescriptorItem> descriptor;
  bool dialog = false;  // show the open dialog
  // What the descriptor asks, as the plug-in reads it back: for telling beforehand what the
  // request becomes on a given file.
  format::ReplayedValues replayed;
  format::ModeKey modeKey = 0;  // 0 when no --mode was given
  std::string cropText;         // --crop as given
  std::string paletteFile;      // the FILE of --mode custom=FILE
  std::string speed;            // --speed as given: hq, fast, turbo or empty
  // The options given that the open dialog does not take over (it starts from the file's
  // own values and takes --speed only).
  std::vector<std::string> notForTheDialog;
};

// --crop L,T,W,H  --size WxH | --percent P  --resolution R
// --mode rgb|gray|duotone|optimal|system|custom=FILE|cmyk|lab|multichannel  --speed hq|fast|turbo
// --dialog. False with a reason for an option it does not know or a value it cannot use; a
// percent must be whole (the plug-in reads whole percents), from 1 to kLargestPercent.
inline constexpr int kLargestPercent = 1000000;
bool ParseOpenOptions(const std::vector<std::string>& args, OpenOptions* options, std::string* error);

// --lossy (visually lossless) or nothing (lossless).
bool ParseSaveOptions(const std::vector<std::string>& args, std::vector<DescriptorItem>* descriptor, std::string* error);

// The modes --mode names, in the order the usage lists them.
struct ModeNaming {
  const char* name;
  format::ModeKey key;
};
inline constexpr ModeNaming kModeNames[] = {
    {"rgb", format::kModeRgb}, {"gray", format::kModeGray}, {"duotone", format::kModeDuotone},
    {"optimal", format::kModeIndexedOptimal}, {"system", format::kModeIndexedSystem},
    {"custom", format::kModeIndexedCustom}, {"cmyk", format::kModeCmyk}, {"lab", format::kModeLab},
    {"multichannel", format::kModeMultichannel}};

// The --mode name of a mode key ("custom" for a custom palette), "?" for others.
std::string ModeName(format::ModeKey key);

}  // namespace ov::host
