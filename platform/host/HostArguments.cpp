/*
 * Parses ovhost's command line and derives from it every name it reads or writes.
 * ParseHostArguments takes the leading options, then the command, and checks the argument count
 * against kCommands. NamesOnCommandLine and OutputsNamedAfter then walk that parsed result.
 * ChannelPngName, ExportFolder and ExportFile build the output names both of them report, so the
 * host and the launcher agree on which arguments are names.
 */
#include "platform/host/HostArguments.h"

#include <cstddef>

#include "pixels/PixelStore.h"
#include "plugin/export/output/OutputPath.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/ImageFile.h"

namespace ov::host {

namespace {

// The commands, with the least and most arguments each takes (the plug-in counted).
struct CommandArity {
  const char* name;
  std::size_t least, most;
};
// The counts include the plug-in. For example, read takes exactly the plug-in, an input and an
// output, while open allows up to 96 option words after those three.
constexpr CommandArity kCommands[] = {{"info", 1, 1}, {"about", 1, 1}, {"read", 3, 3},   {"write", 3, 3},
                                      {"save", 3, 4}, {"open", 3, 99}, {"export", 2, 4}, {"demo", 3, 999}};

}  // namespace

// Only --dialog is a bare flag among open's options; every other option consumes the next
// argument, so that value is never taken for a name.
bool OpenOptionTakesValue(const std::string& option) { return option != "--dialog"; }

std::string PaletteFileOfMode(const std::string& value) {
  // "custom=pal.act" gives "pal.act"; "custom=" alone, or any other value, gives an empty string.
  return value.compare(0, 7, "custom=") == 0 && value.size() > 7 ? value.substr(7) : "";
}

bool ParseHostArguments(const std::vector<std::string>& argv, HostArguments* parsed, std::string* error) {
  *parsed = HostArguments{};
  error->clear();
  std::size_t i = 0;
  // Options end at the first argument that does not begin with "-"; later arguments beginning with
  // "-" belong to the command.
  for (; i < argv.size() && argv[i].compare(0, 1, "-") == 0; ++i) {
    const std::string& a = argv[i];
    if (a == "--help" || a == "-h") {
      parsed->help = true;
      return true;
    } else if (a == "--log") {
      parsed->log = true;
    } else if (a == "--unattended") {
      parsed->unattended = true;
    } else if (a == "--dialogs") {
      parsed->dialogs = true;
    } else if (a == "--screenshots" && i + 1 < argv.size()) {
      parsed->screenshots = argv[++i];
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  // "help" counts only in the command position, not as a later argument.
  if (i < argv.size() && argv[i] == "help") {
    parsed->help = true;
    return true;
  }
  // error stays empty here, which callers read as a request for the whole usage.
  if (i >= argv.size()) return false;  // nothing asked: the whole usage
  parsed->command = argv[i];
  parsed->args.assign(argv.begin() + std::ptrdiff_t(i) + 1, argv.end());
  // "save p in out" has 3 arguments, within 3..4, and passes. A known command given no arguments
  // gets the "wants a plug-in" message rather than the count message.
  for (const CommandArity& c : kCommands) {
    if (parsed->command != c.name) continue;
    if (parsed->args.empty()) {
      *error = "the command " + parsed->command + " wants a plug-in";
      return false;
    }
    if (parsed->args.size() < c.least || parsed->args.size() > c.most) {
      *error = "wrong number of arguments for " + parsed->command;
      return false;
    }
    return true;
  }
  *error = "unknown command " + parsed->command;
  return false;
}

std::vector<NamedOnCommandLine> NamesOnCommandLine(const HostArguments& parsed) {
  std::vector<NamedOnCommandLine> names;
  // The screenshots folder is listed even for help or when no command is given.
  if (!parsed.screenshots.empty()) names.push_back({parsed.screenshots, true, true});
  const std::vector<std::string>& a = parsed.args;
  if (parsed.help || parsed.command.empty() || a.empty()) return names;
  names.push_back({a[0], false});  // the plug-in
  const std::string& command = parsed.command;
  if (command == "read" || command == "write" || command == "save" || command == "open") {
    names.push_back({a[1], false});
    names.push_back({a[2], false, true});
  }
  if (command == "open") {
    for (std::size_t i = 3; i < a.size(); ++i) {
      // Walks option and value pairs. A flag, or an option with no value left, is skipped alone;
      // otherwise i steps past the value so it is never read as an option. Only a --mode value
      // naming a custom palette adds a name.
      if (!OpenOptionTakesValue(a[i]) || i + 1 >= a.size()) continue;
      const std::string& value = a[++i];
      if (a[i - 1] == "--mode" && !PaletteFileOfMode(value).empty()) names.push_back({PaletteFileOfMode(value), false});
    }
  } else if (command == "export") {
    names.push_back({a[1], false});
    // a[1] is the image that is read; the folder the FIF file goes into is marked written.
    names.push_back({ExportFolder(a), true, true});
  } else if (command == "demo") {
    names.push_back({a[1], true, true});
    // Images, or folders of images.
    for (std::size_t i = 2; i < a.size(); ++i) names.push_back({a[i], false});
  }
  return names;
}

std::vector<std::string> OutputsNamedAfter(const HostArguments& parsed) {
  std::vector<std::string> files;
  const std::vector<std::string>& a = parsed.args;
  if (parsed.help) return files;
  // One name is listed for every channel up to kMaxChannels.
  if ((parsed.command == "read" || parsed.command == "open") && a.size() >= 3)
    for (int channel = 1; channel <= kMaxChannels; ++channel) files.push_back(ChannelPngName(a[2], channel));
  if (parsed.command == "export" && a.size() >= 2) files.push_back(ExportFile(a));
  return files;
}

std::string ChannelPngName(const std::string& output, int channel) {
  // Only a lowercase ".png" is stripped: "out.PNG" with channel 2 gives "out.PNG.2.png".
  const bool png = output.size() > 4 && output.compare(output.size() - 4, 4, ".png") == 0;
  return (png ? output.substr(0, output.size() - 4) : output) + "." + std::to_string(channel) + ".png";
}

std::string ExportFolder(const std::vector<std::string>& args) {
  // A third argument is used as the folder exactly as typed; an empty folder part of the image
  // name becomes ".".
  if (args.size() >= 3) return args[2];
  const std::string folder = FolderOfTypedName(args[1]);
  return folder.empty() ? "." : folder;
}

std::string ExportFile(const std::vector<std::string>& args, const std::string& documentName) {
  // Named by the plug-in's own rule, after the image's name as the plug-in is given it.
  const std::string& given = documentName.empty() ? args[1] : documentName;
  char name[fractal::kOutputPathCapacity];
  const std::string folder = ExportFolder(args);
  // Empty when FifFileName refuses the name or no folder results.
  if (folder.empty() || !fractal::FifFileName(given, name, sizeof name)) return "";
  // "/" is added only when the folder does not already end in one: both "out" and "out/" give
  // "out/name".
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

}  // namespace ov::host
