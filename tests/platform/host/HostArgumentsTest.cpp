// ovhost's command line as the host reads it, and the names it holds: the launcher resolves
// exactly these on the system the user typed them on, so a word taken for a name that is
// none, or a name missed, would be resolved by the wrong rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/HostArguments.h"

namespace ov::host {
namespace {

// "name" for a file, "name/" for a folder, one string for the whole list.
std::string Names(const std::vector<std::string>& argv) {
  HostArguments parsed;
  std::string error;
  if (!ParseHostArguments(argv, &parsed, &error)) return "refused: " + error;
  std::string text;
  for (const NamedOnCommandLine& n : NamesOnCommandLine(parsed)) text += "[" + n.name + (n.folder ? "/]" : "]");
  return text;
}

TEST(HostArguments, EveryNameIsFoundAndNoOptionValueIsTakenForOne) {
  const struct {
    std::vector<std::string> argv;
    const char* names;
  } kCases[] = {
      {{"info", "p.8bi"}, "[p.8bi]"},
      {{"--log", "--unattended", "about", "-p.8bi"}, "[-p.8bi]"},
      {{"save", "p", "-in.png", "-D/o3.vxl", "--lossy"}, "[p][-in.png][-D/o3.vxl]"},
      {{"read", "p", "-lnk/../b/in.vxl", "r.png"}, "[p][-lnk/../b/in.vxl][r.png]"},
      // Values of options are no names, but a custom palette's file is.
      {{"open", "p", "c.vxl", "-o.png", "--percent", "37", "--crop", "0,0,10,10", "--dialog", "--mode",
        "custom=-pal.act", "--speed", "hq"},
       "[p][c.vxl][-o.png][-pal.act]"},
      {{"open", "p", "c.vxl", "o.png", "--mode", "gray", "--resolution", "300"}, "[p][c.vxl][o.png]"},
      // The export writes into the folder given, else into its image's own folder.
      {{"export", "p", "a/img.png", "-out", "90"}, "[p][a/img.png][-out/]"},
      {{"export", "p", "a/img.png"}, "[p][a/img.png][a/]"},
      {{"export", "p", "img.png"}, "[p][img.png][./]"},
      // A Windows name's folder parts are Windows's.
      {{"export", "p", "C:\\x\\img.png"}, "[p][C:\\x\\img.png][C:\\x/]"},
      {{"export", "p", "a//b/img.png"}, "[p][a//b/img.png][a//b/]"},
      {{"export", "p", "/img.png"}, "[p][/img.png][//]"},
      {{"demo", "p", "out", "one.png", "-images"}, "[p][out/][one.png][-images]"},
      {{"--screenshots", "-shots", "--unattended", "info", "p"}, "[-shots/][p]"},
      {{"--help"}, ""},
      {{"help", "open"}, ""},
  };
  for (const auto& c : kCases) {
    std::string line;
    for (const std::string& a : c.argv) line += a + " ";
    EXPECT_EQ(Names(c.argv), c.names) << line;
  }
}

TEST(HostArguments, UsageErrorsAreToldAsTheHostTellsThem) {
  const struct {
    std::vector<std::string> argv;
    const char* words;
  } kCases[] = {
      {{}, "refused: "},
      {{"--log"}, "refused: "},
      {{"--wrong", "info", "p"}, "refused: unknown option --wrong"},
      {{"--screenshots"}, "refused: unknown option --screenshots"},
      {{"wrong", "p"}, "refused: unknown command wrong"},
      {{"open"}, "refused: the command open wants a plug-in"},
      {{"read", "p", "in.vxl"}, "refused: wrong number of arguments for read"},
      {{"info", "p", "extra"}, "refused: wrong number of arguments for info"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Names(c.argv), c.words) << (c.argv.empty() ? "" : c.argv[0]);
}

}  // namespace
}  // namespace ov::host
