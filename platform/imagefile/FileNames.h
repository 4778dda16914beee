// File names are UTF-8 text in every build, as the user typed them. On Windows the C
// library's narrow calls would read a name in the system code page, which cannot hold every
// name (and holds a Latin-1 name in other bytes than the terminal's), so files are opened,
// looked at and removed through the wide calls there.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace ov {

std::filesystem::path FilePath(const std::string& utf8);
std::string FileText(const std::filesystem::path& path);  // UTF-8
// fopen and remove of a UTF-8 name.
std::FILE* OpenFile(const std::string& utf8, const char* mode);
// A new file opened for writing ("wb"), made only when no file has the name: null otherwise,
// with errno EEXIST when the name is taken.
std::FILE* CreateNewFile(const std::string& utf8);
int RemoveFile(const std::string& utf8);
// The folder part of a name as the user typed it: "a/b" for "a/b/c.png", "/" for "/c.png",
// "" for "c.png".
std::string FolderOfName(const std::string& path);

}  // namespace ov
