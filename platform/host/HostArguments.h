// ovhost's command line as the host reads it: its options, the command and the command's
// arguments, and which of them name files or folders. One reading serves the host and the
// native launcher that resolves those names before Wine sees them, so that what is a name is
// never guessed (a name may begin with "-", and "37" of "--percent 37" is none).
#pragma once

#include <string>
#include <vector>

namespace ov::host {

struct HostArguments {
  bool help = false;  // --help, -h or the command "help": print the usage
  bool log = false;
  bool unattended = false;
  bool dialogs = false;
  std::string screenshots;  // --screenshots DIR
  std::string command;      // empty when none was given
  std::vector<std::string> args;  // the command's arguments, the plug-in first
};

// Reads the options before the command, the command and its arguments, and checks the
// number of arguments the command takes. False with the words for a usage error ("" when
// nothing was asked: the whole usage is wanted); a true result with help set asks for the
// usage alone.
bool ParseHostArguments(const std::vector<std::string>& argv, HostArguments* parsed, std::string* error);

// A name the command line gives, as typed, whether the host takes it as a folder, and
// whether it writes it (or into it).
struct NamedOnCommandLine {
  std::string name;
  bool folder = false;
  bool written = false;
};
// Every file and folder a parsed command line names: the plug-in, the files read and
// written, the folders written into (the export's, or its image's own folder where its dialog
// proposes to write; the demo's; --screenshots) and the palette of --mode custom=FILE. The
// options of open and save are read as the host reads them; a value that is not a name is
// none.
std::vector<NamedOnCommandLine> NamesOnCommandLine(const HostArguments& parsed);
// The files a command writes under names it makes of those given: the one gray PNG a channel
// of read and open (for as many channels as a picture can have), the export's FIF file.
std::vector<std::string> OutputsNamedAfter(const HostArguments& parsed);

// The gray PNG of a channel (from 1) that read and open write for the output name in modes
// PNG cannot hold: out.png gives out.1.png, out gives out.1.png.
std::string ChannelPngName(const std::string& output, int channel);
// The folder an export (its arguments, the plug-in first) writes its FIF file into, as typed:
// the one given, else where its dialog proposes, the image's own folder ("." the current one).
// A Windows name's folder parts are Windows's (C:\a of C:\a\x.png), see FolderOfTypedName.
std::string ExportFolder(const std::vector<std::string>& args);
// The bytes of a document's name the export record carries (a name with a length byte).
constexpr std::size_t kDocumentNameBytes = 255;
// The FIF file the export writes there, named after the image by the export plug-in's own
// rule (see FifFileName) from the document's name it is given (documentName: the bytes the
// record carries, in UTF-8; the image's name as typed when none is given); empty for a name
// too long to be one, or no folder.
std::string ExportFile(const std::vector<std::string>& args, const std::string& documentName = "");

// The open options that take a value (all but --dialog), and the palette file a --mode value
// names ("custom=FILE"), else empty.
bool OpenOptionTakesValue(const std::string& option);
std::string PaletteFileOfMode(const std::string& value);

}  // namespace ov::host
