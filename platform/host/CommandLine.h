// ovhost's arguments and names as the user typed them. The narrow arguments of main come in
// the system code page, which cannot hold every name and gives a Latin-1 name other bytes
// than the terminal's: the arguments are taken from the wide command line as UTF-8, files
// are named to Windows in UTF-16, and what is printed goes out in UTF-8. The plug-in
// interface alone carries names as bytes in the system code page. Windows only.
#pragma once

#include <string>
#include <vector>

namespace ov::host {

// The program's arguments (without the program's own name) in UTF-8.
std::vector<std::string> Utf8Arguments();
// Standard output and error take UTF-8 also when they are a console.
void PrintInUtf8();

// UTF-8 and UTF-16, as ovhost takes names and Windows names files.
std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);

// The full Windows name of a name as typed, its folders as ./ovhost found them (see
// ov::FilePath): what a plug-in is given names its file wherever the current folder is.
std::wstring FullPath(const std::string& name);

// A name in the system code page, as the plug-in interface carries it; false when some of
// its characters have no place there.
bool CodePageText(const std::wstring& wide, std::string* bytes);

// Bytes in the system code page, as a plug-in gives a name back.
std::wstring CodePageWide(const std::string& bytes);

// Why a name cannot be handed to a plug-in: "<name> has characters the plug-in interface
// cannot carry; rename it or use another folder".
std::string CannotCarryText(const std::string& name);

}  // namespace ov::host
