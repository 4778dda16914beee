#include "platform/host/SameFile.h"

#include "platform/imagefile/FileIdentity.h"

namespace ov::host {

bool SameFile(const std::string& a, const std::string& b) {
  const ov::FileIdentity x = ov::IdentityOf(a), y = ov::IdentityOf(b);
  // Under Wine the index is the Unix inode and one drive may span several Unix file systems:
  // the size and the time of the last write, one file's own, keep two files apart there.
  return x.found == ov::FileIdentity::Found::kFile && y.found == ov::FileIdentity::Found::kFile &&
         x.volume == y.volume && x.index == y.index && x.bytes == y.bytes && x.written == y.written;
}

std::string OutputIsInputText(const std::string& output, const std::string& input) {
  if (!SameFile(output, input)) return "";
  const std::string names = output == input ? output : output + " (the same file as " + input + ")";
  return "cannot write " + names + ": it is the input, which the output would replace; name another output file";
}

}  // namespace ov::host
