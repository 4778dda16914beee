// Where a plug-in's module lives, for the libraries and files it may only take from its own
// folder (never by bare name: a library of that name in the current folder or on the search
// path must not be loaded into the host). Windows only.
#pragma once

#include <windows.h>

#include <string>

// The module that holds address (a function or variable of the plug-in); null if none.
HMODULE KitModuleOf(const void* address);

// The folder of the module's file, with a trailing backslash; empty if unknown.
std::wstring KitModuleFolder(HMODULE module);

// Whether a file can be opened for reading: a help file beside the module is checked before a
// viewer is asked to show it, so that its absence can be told to the user.
bool KitFileReadable(const std::wstring& path);

// The text in the system's code page, for a message that names a file.
std::string KitNarrowText(const std::wstring& text);
