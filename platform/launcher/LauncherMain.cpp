// ovlaunch: the native side of ./ovhost and of the Windows programs run under Wine. It reads
// ovhost's command line by the host's own rules and resolves its names here, where the user
// typed them.
//   ovlaunch names <file> <ovhost arguments...>
//       writes the name folders of the arguments into file (see NameRecords.h)
// Exit status 0 on success, 1 when the file cannot be written, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/launcher/NameRecords.h"

namespace {

int WriteNames(const char* path, const std::vector<std::string>& arguments) {
  const std::string records = ov::launcher::NameFolderRecords(arguments);
  std::FILE* file = std::fopen(path, "wb");
  const bool written = file != nullptr && std::fwrite(records.data(), 1, records.size(), file) == records.size();
  if (file != nullptr && std::fclose(file) != 0) return 1;
  if (!written) {
    std::fprintf(stderr, "ovlaunch: cannot write the names file %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "names") == 0)
    return WriteNames(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  std::fprintf(stderr, "usage: ovlaunch names <file> <ovhost arguments...>\n");
  return 2;
}
