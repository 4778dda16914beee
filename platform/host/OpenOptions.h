// The options of ovhost's open and save commands, turned into the scripting descriptor that a
// recorded action would replay: a command runs exactly what a script would.
#pragma once

#include <string>
#include <vector>

#include "platform/host/DescriptorStore.h"

namespace ov::host {

struct OpenOptions {
  std::vector<DescriptorItem> descriptor;
  bool dialog = false;  // show the open dialog
};

// --crop L,T,W,H  --size WxH | --percent P  --resolution R
// --mode rgb|gray|duotone|optimal|system|custom=FILE|cmyk|lab|multichannel  --speed hq|fast|turbo
// --dialog. False with a reason for an option it does not know or a value it cannot use.
bool ParseOpenOptions(const std::vector<std::string>& args, OpenOptions* options, std::string* error);

// --lossy (visually lossless) or nothing (lossless).
bool ParseSaveOptions(const std::vector<std::string>& args, std::vector<DescriptorItem>* descriptor, std::string* error);

}  // namespace ov::host
