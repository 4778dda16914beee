/*
 * Maps a Windows file name from the export plug-in to the name to place it under and the name to
 * show. The name's folder is compared with each named folder, by file identity where the system
 * finds the folder, and otherwise by a case-insensitive ordinal compare of full paths. On a match
 * the name is rebuilt from the folder as the user named it.
 */
#include "platform/host/ExportNames.h"

#include <windows.h>

#include <filesystem>

#include "platform/host/CommandLine.h"
#include "platform/imagefile/FileIdentity.h"
#include "platform/imagefile/FileNames.h"

namespace ov::host {

NamedFolder FolderNamed(const std::string& shown) { return {shown, FullPath(shown)}; }

PluginFileNames NamesOfExportedFile(const std::vector<NamedFolder>& named, const std::string& windowsName) {
  const std::size_t slash = windowsName.find_last_of("\\/");
  // A name with no folder keeps both names as it is.
  if (slash == std::string::npos) return {windowsName, windowsName};
  const std::wstring given = WideText(windowsName.substr(0, slash));
  // Includes the trailing slash; an empty where means no identity was found, and only the path
  // compare can match.
  const std::string folder = ov::IdentityOfSystemName(std::filesystem::u8path(windowsName.substr(0, slash + 1))).where;
  for (const NamedFolder& f : named) {
    const bool same = (!folder.empty() && ov::IdentityOfSystemName(f.full).where == folder) ||
                      CompareStringOrdinal(f.full.c_str(), -1, given.c_str(), -1, TRUE) == CSTR_EQUAL;
    if (!same) continue;
    // A slash is added only when the shown folder lacks one: "out" and "pic.png" give
    // "out/pic.png".
    const std::string shown = f.shown + (f.shown.back() == '/' ? "" : "/") + windowsName.substr(slash + 1);
    // The shown name is placed only when ResolveName covers it; otherwise the Windows name is
    // placed.
    return {ov::ResolveName(shown).covered ? shown : windowsName, shown};
  }
  return {windowsName, windowsName};
}

}  // namespace ov::host
