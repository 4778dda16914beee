// ovhost's command line as the host reads it, and the names it holds: the launcher resolves
// exactly these on the system the user typed them on, so a word taken for a name that is
// none, or a name missed, would be resolved by the wrong rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/HostArguments.h"
#include "plugin/export/output/ChooseOutputFile.h"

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

// The files a command writes under names it makes of those given are the ones the writers
// name: a channel's PNG, and the export's FIF file as the export plug-in itself chooses it for
// the image's name, into a recorded folder and through its dialog, which proposes the image's
// own folder.
TEST(HostArguments, FilesNamedAfterOnesGivenAreTheOnesTheirWritersName) {
  struct Ui : fractal::ExportUi {
    fractal::BoxAnswer ShowBox(std::intptr_t, const char*, const char*, fractal::BoxKind) override {
      return fractal::BoxAnswer::kYes;
    }
    bool RunFileDialog(char*, std::size_t, fractal::ExportParameters&) override { return true; }
    void ShowAbout(std::intptr_t) override {}
    bool OpenHelp(std::intptr_t, const wchar_t*) override { return false; }
  } ui;
  // The file the plug-in chooses for a document, as the host hands it over, its folder left out.
  auto chosen = [&ui](const std::string& document, bool dialog) {
    fractal::ExportParameters block{};
    std::snprintf(block.folder, sizeof block.folder, "C:\\out");
    block.showDialog = dialog ? 1 : 0;
    std::vector<std::uint8_t> name(1, std::uint8_t(document.size()));
    name.insert(name.end(), document.begin(), document.end());
    char path[fractal::kOutputPathCapacity];
    const auto exists = [](const char*) { return true; };
    EXPECT_EQ(fractal::ChooseOutputFile(block, name.data(), path, sizeof path, ui, exists), 0) << document;
    const std::string full = path;
    return full.substr(full.find_last_of('\\') + 1);
  };
  for (const std::string image : {"camera.png", ".png", "..png", "a.b.png", "noext", ".hidden.png", "日本.jpeg", "x.fif"}) {
    SCOPED_TRACE(image);
    EXPECT_EQ(ExportFile({"p", "in/" + image, "-d"}), "-d/" + chosen("C:\\in\\" + image, false));
    EXPECT_EQ(ExportFile({"p", "in/" + image}), "in/" + chosen("C:\\in\\" + image, true));
    EXPECT_EQ(ExportFile({"p", image}), "./" + chosen("C:\\" + image, true));
  }
  // A document's full name longer than the record carries: the plug-in is handed it cut, and
  // names its file after that; so does the host, handed the same bytes.
  const std::string folder(100, 'f'), letters(200, 'a'), full = "C:\\" + folder + "\\" + letters + ".png";
  const std::string handed = full.substr(0, kDocumentNameBytes);
  EXPECT_EQ(ExportFile({"p", "in/" + letters + ".png", "-d"}, handed), "-d/" + chosen(handed, false));
  // Worked: "C:\\", the folder and its separator are 104 bytes, which leaves 151 letters.
  EXPECT_EQ(ExportFile({"p", "in/" + letters + ".png", "-d"}, handed), "-d/" + std::string(151, 'a') + ".fif");
  // Worked: the plug-in replaces what follows the last dot, a first one too.
  EXPECT_EQ(ExportFile({"p", ".png"}), "./.fif");
  EXPECT_EQ(ExportFile({"p", "C:\\x\\in.png"}), "C:\\x/in.fif");
  EXPECT_EQ(ExportFile({"p", "/img.png"}), "/img.fif");
  HostArguments parsed;
  std::string error;
  ASSERT_TRUE(ParseHostArguments({"open", "p", "in.vxl", "d/out.png"}, &parsed, &error));
  const std::vector<std::string> channels = OutputsNamedAfter(parsed);
  ASSERT_FALSE(channels.empty());
  EXPECT_EQ(channels.front(), "d/out.1.png");
  EXPECT_EQ(ChannelPngName("d/out", 25), "d/out.25.png");
  ASSERT_TRUE(ParseHostArguments({"export", "p", "i/.png", "f"}, &parsed, &error));
  EXPECT_EQ(OutputsNamedAfter(parsed), std::vector<std::string>{"f/.fif"});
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
