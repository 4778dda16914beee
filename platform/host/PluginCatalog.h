// The plug-ins as the editor finds them before it calls any: each one's property list read
// from the file as data, without running its code, and the plug-ins that sit beside a given
// one (in its folder and in the other folders of its parent, as the builds are laid out).
// Windows only.
#pragma once

#include <string>
#include <vector>

#include "platform/host/PluginProperties.h"

namespace ov::host {

// The property list of a plug-in file; false when it has none that can be read.
bool ReadPluginProperties(const std::wstring& path, std::vector<PiplProperty>* properties);

// Empty when the plug-in at path (UTF-8, as the user named it) offers the command, else why
// not, naming a plug-in beside it that does.
std::string PluginOfferRefusal(const std::string& command, const std::string& path);

}  // namespace ov::host
