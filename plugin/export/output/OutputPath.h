// The path arithmetic of the output file, bounded and free of Windows calls: checking a
// recorded folder, taking a file name from the document's name, joining, the ".fif"
// extension, and splitting a path for Finish and for the save dialog. Separators are "\" and
// "/"; a drive is a letter and ":".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugin/export/entry/ExportParameters.h"

namespace ov::fractal {

constexpr std::size_t kOutputPathCapacity = 1024;

// Whether a folder exists (the module asks the file system; tests answer themselves).
using FolderExistsFn = bool (*)(const char* folder);

enum class FolderUse {
  kUsable,   // an absolute drive path to an existing folder: export straight into it
  kEmpty,    // nothing recorded: the dialog chooses
  kNetwork,  // a network folder (\\server\share...): the dialog opens there for the user to confirm
  kRefused,  // anything else
};

// A recorded folder, as a replay without the dialog would write into it. Usable: "X:" or
// "X:\..." of at most 255 characters, every segment a plain name (not "." or "..", no
// characters that are not allowed in names, none ending in a dot or blank), naming an existing
// folder. Device and long-path prefixes (\\?\, \\.\) are refused, and so is a network folder
// that does not pass the same segment rules.
FolderUse CheckRecordedFolder(std::string_view folder, FolderExistsFn exists);

// The file name of a saved document: the text after its last "\", "/" or ":". False when the
// name holds none of them (a document never saved).
bool DocumentFileName(std::string_view document, std::string_view* name);
// A file name that stays inside its folder: not empty, "." or "..".
bool FileNameUsable(std::string_view name);
// A never-saved document's name: the text from its first "u" in lower case, when that begins
// with "untitled", with its first letter in upper case ("Untitled-1"). False otherwise.
bool UntitledName(std::string_view document, char* out, std::size_t capacity);

// A path that names its folder whatever the process's current folder is: "X:\..." or
// "\\server\...". "name", "X:name" and "\name" depend on it.
bool IsFullPath(std::string_view path);

// folder + "\" + name (no second "\" after a folder ending in one); false when it does not fit.
bool JoinPath(std::string_view folder, std::string_view name, char* out, std::size_t capacity);
// Replaces the extension of the path's last segment by "fif", or adds ".fif" when it has none;
// false when the result does not fit (the path is then unchanged).
bool SetFifExtension(char* path, std::size_t capacity);

// The FIF file an export names after a document: the document's file name (the text after
// its last separator, the whole name when it holds none) with the extension "fif", as above;
// false when it does not fit.
bool FifFileName(std::string_view document, char* out, std::size_t capacity);

enum class FolderOfPath { kFound, kNoSeparator, kTooLong };
// The folder of a path: everything before its last separator, at most 255 characters.
FolderOfPath FolderOf(std::string_view path, char (&folder)[kFolderCapacity]);

// The save dialog's start: the folder (drive and folder, without a final separator unless it
// is the only character of the folder) and the file name (base name and extension).
void SplitForDialog(std::string_view path, std::string_view* folder, std::string_view* file);

// A length-prefixed name of the host (at most 255 characters) as text.
std::string_view PascalText(const std::uint8_t* name);

}  // namespace ov::fractal
