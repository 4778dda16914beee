// What the Windows tests of the plug-ins and the stand-in host share: paths of build outputs
// as the program sees them under Wine, scratch folders, and the folder for pictures of the
// dialogs the tests saw.
#pragma once

#include <windows.h>

#include <string>

namespace ov::testing {

// A path of the build machine as a Windows path ("/a/b" becomes "Z:\a\b").
std::wstring HostPath(const std::string& path);
std::string HostPathA(const std::string& path);

// A fresh, empty folder for one test under the build tree's scratch folder.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  const std::wstring& path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
  // Copies a file in under a name (its own name when empty); false when it cannot.
  bool Put(const std::wstring& source, const std::wstring& name) const;
  bool Write(const std::wstring& name, const std::string& bytes) const;

 private:
  std::wstring path_;
};

// The folder where the tests save pictures of the dialogs they answered.
std::string ScreenshotFolder();

// Byte contents of a file (empty when it cannot be read).
std::string ReadAll(const std::wstring& path);

}  // namespace ov::testing
