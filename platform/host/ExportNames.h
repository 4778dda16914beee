// The names of the files the export plug-in names itself by Windows names: the host hands it
// folders (the one given, or the image's own, where its save dialog proposes to write), and
// knows a file in one of them by that folder as the user named it and the file's own name,
// which the gate judges where this system resolved the folder. Windows only.
#pragma once

#include <string>
#include <vector>

#include "platform/host/KernelSeams.h"

namespace ov::host {

// A folder as the user named it, with its full path taken before the export, whose save
// dialog moves the current folder.
struct NamedFolder {
  std::string shown;
  std::wstring full;
};
NamedFolder FolderNamed(const std::string& shown);

// The names of a file the plug-in names windowsName: in a folder of named (however it comes
// back: where the system finds it, as by a short name, or in another letter case, as the save
// dialog gives its folders in lower case), that folder as named and the file's last part;
// any other Windows name as it is (its dialog moves the current folder, which a relative name
// would follow).
PluginFileNames NamesOfExportedFile(const std::vector<NamedFolder>& named, const std::string& windowsName);

}  // namespace ov::host
