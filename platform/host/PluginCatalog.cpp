/*
 * Reads a plug-in's property list by mapping its file as data. When that plug-in does not offer a
 * command, it gathers the plug-ins beside it so the refusal can name one that does.
 * ReadPluginProperties finds and parses the PIPL resource without running the plug-in's code.
 * PluginOfferRefusal first asks OfferRefusal about the named plug-in alone, and scans folders only
 * when that refuses. It then reads every plug-in file in the plug-in's folder and in its parent's
 * subfolders, skipping the named file by its lowercased full path.
 */
#include "platform/host/PluginCatalog.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/host/CommandLine.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/ImageFile.h"

namespace ov::host {

namespace {

bool IsPluginName(const std::wstring& name) {
  // Shorter names cannot hold a four-character extension, and this guard keeps the substr below in
  // range.
  if (name.size() < 4) return false;
  std::wstring ext = name.substr(name.size() - 4);
  // The extension is lowercased so that "X.8BI" matches as well as "x.8bi".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
  return ext == L".8bi" || ext == L".8be";
}

std::wstring FullName(const std::wstring& path) {
  wchar_t full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(path.c_str(), DWORD(sizeof full / sizeof full[0]), full, nullptr);
  // Falls back to the path as given when GetFullPathNameW fails (returns 0) or asks for a larger
  // buffer (returns the needed size). Lowercasing makes the later comparison ignore case, as
  // Windows names do.
  std::wstring w = n > 0 && n < sizeof full / sizeof full[0] ? std::wstring(full) : path;
  std::transform(w.begin(), w.end(), w.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
  return w;
}

std::string Join(const std::string& folder, const std::string& name) {
  // An empty or "." folder yields the bare name, so entries of the current folder stay as the user
  // typed them, e.g. "a.8bi" rather than "./a.8bi".
  if (folder.empty() || folder == ".") return name;
  return folder + (folder.back() == '/' || folder.back() == '\\' ? "" : "/") + name;
}

// The plug-in files (or the folders) in a folder, named as the user would name them, in
// name order.
std::vector<std::string> FolderEntries(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  // An empty folder searches "*" in the current folder, while entries below are still joined to
  // the empty folder and so come back bare.
  HANDLE search = FindFirstFileW(FilePath(Join(folder.empty() ? "." : folder, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // In folder mode, "." and ".." are dropped. In file mode, only non-folders with a plug-in
    // extension are kept.
    if (folders ? isFolder && name != L"." && name != L".." : !isFolder && IsPluginName(name))
      names.push_back(Join(folder, Utf8Text(name)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}
std::vector<std::string> PluginFiles(const std::string& folder) { return FolderEntries(folder, false); }
std::vector<std::string> SubFolders(const std::string& folder) { return FolderEntries(folder, true); }

}  // namespace

bool ReadPluginProperties(const std::wstring& path, std::vector<PiplProperty>* properties) {
  // Cleared first so that a file that cannot be loaded leaves an empty list.
  properties->clear();
  // As data: its resources are read and none of its code runs.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return false;
  bool read = false;
  if (HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kPiplResourceId), kPiplResourceType)) {
    const void* bytes = LockResource(LoadResource(module, found));
    read = bytes != nullptr && ReadPipl(static_cast<const std::uint8_t*>(bytes), SizeofResource(module, found), properties);
  }
  FreeLibrary(module);
  // ReadPipl may have filled part of the list before failing, so a false result always comes with
  // an empty list.
  if (!read) properties->clear();
  return read;
}

std::string PluginOfferRefusal(const std::string& command, const std::string& path) {
  std::vector<PiplProperty> properties;
  // The result is ignored: with no readable list, OfferOf gives known false, and OfferRefusal
  // never refuses that.
  ReadPluginProperties(FilePath(path).wstring(), &properties);
  const PluginOffer offer = OfferOf(properties);
  // A first check with no name and no others returns early when the command is offered, so no
  // folder is scanned.
  if (OfferRefusal(command, "", offer, {}).empty()) return "";
  // The plug-ins beside it: in its own folder and in its parent's other folders.
  const std::string folder = FolderOfTypedName(path);
  // A bare file name has an empty folder, so its parent is "..".
  const std::string parent = folder.empty() ? ".." : FolderOfTypedName(folder);
  std::vector<std::string> files = PluginFiles(folder);
  for (const std::string& sub : SubFolders(parent)) {
    const std::vector<std::string> more = PluginFiles(sub);
    files.insert(files.end(), more.begin(), more.end());
  }
  const std::wstring self = FullName(FilePath(path).wstring());
  std::vector<OtherPlugin> others;
  for (const std::string& file : files) {
    // Comparing normalized full paths drops the named plug-in however its path is spelled, e.g.
    // "x.8bi" against "./X.8BI".
    if (FullName(FilePath(file).wstring()) == self) continue;
    std::vector<PiplProperty> theirs;
    // Files without a readable list are left out, so they are never suggested.
    if (ReadPluginProperties(FilePath(file).wstring(), &theirs)) others.push_back({ImageName(file), file, OfferOf(theirs)});
  }
  // OfferRefusal suggests the first plug-in in this order that offers the command: the own
  // folder's files sorted by name, then each subfolder's.
  return OfferRefusal(command, ImageName(path), offer, others);
}

}  // namespace ov::host
