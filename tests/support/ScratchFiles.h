// Files of the tests that write outputs: an empty folder of their own, a file's bytes, and the
// host's own files left in a folder ("~ov...": temporary files and old files moved aside).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ov::testing {

// The folder is named after the test process too: the same tests of another tree, run beside
// these, would otherwise empty it under them (and see their stand-ins as their own).
inline std::filesystem::path ScratchFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::string FileContents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> HostLeftovers(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("~ov", 0) == 0) found.push_back(entry.path().string());
  return found;
}

}  // namespace ov::testing
