// ovhost: the stand-in host as a command. It loads a plug-in as the image editor does and
// runs one request through it, reading and writing PNG files.
//
// Its commands and options are listed once, in kUsage below (what --help prints), which the
// README shows as it is.
//
// Every mistake is told in words that name the file, before any work where it can be: a
// missing input, an output folder that is missing or cannot be written, an image that cannot
// be read, a mode the file does not offer, a crop outside the image. Exit status 0 on
// success, 1 when the request failed, 2 for a command line it does not understand.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/host/CommandLine.h"
#include "platform/host/DescriptorStore.h"
#include "platform/host/DialogRobot.h"
#include "platform/host/DocumentPng.h"
#include "platform/host/DrawnText.h"
#include "platform/host/ExitReport.h"
#include "platform/host/ExportHost.h"
#include "platform/host/ExportNames.h"
#include "platform/host/FailureWords.h"
#include "platform/host/FormatHost.h"
#include "platform/host/GateClient.h"
#include "platform/host/HostArguments.h"
#include "platform/host/HostServices.h"
#include "platform/host/KernelSeams.h"
#include "platform/host/OpenOptions.h"
#include "platform/host/OpenPlan.h"
#include "platform/host/PluginCatalog.h"
#include "platform/host/PluginModule.h"
#include "platform/host/PluginProperties.h"
#include "platform/host/SameFile.h"
#include "platform/host/SourceProbe.h"
#include "platform/host/VxlDemo.h"
#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileIdentity.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/imagefile/WindowsNames.h"

namespace {

using namespace ov::host;

constexpr const char* kUsage =
    "usage: ovhost [options] <command> <plug-in> ...\n"
    "commands:\n"
    "  read <plug-in> <file> <out.png>\n"
    "      open a VXL or FIF file as the editor does and save what it shows as PNG\n"
    "  write <plug-in> <image> <file>\n"
    "      save a PNG or JPEG image as the plug-in's file\n"
    "  save <plug-in> <image> <out.vxl> [--lossy]\n"
    "      save a PNG or JPEG image as VXL, lossless unless --lossy (visually lossless)\n"
    "  open <plug-in> <file> <out.png> [open options]\n"
    "      open a file as a replayed script asks and save it as PNG (modes PNG cannot hold\n"
    "      become one gray PNG a channel: out.1.png, out.2.png, ...)\n"
    "  export <plug-in> <image> [<folder> [<quality>]]\n"
    "      export an image as FIF through an export plug-in (gray becomes RGB); with a folder,\n"
    "      replay a recorded export into it at a quality of 1 to 100 (default 100)\n"
    "  demo <plug-in> <out-folder> <image or folder>...\n"
    "      save sample images as VXL, reopen them at several sizes, print sizes, times and\n"
    "      PSNR, and end with a verdict\n"
    "  about <plug-in>\n"
    "      show the plug-in's About box (unattended: print what it shows)\n"
    "  info <plug-in>\n"
    "      print the plug-in's properties, each key with its value\n"
    "open options:\n"
    "  --crop L,T,W,H       a crop in pixels of the stored image: its origin at 0,0 or inside the\n"
    "                       image, its width and height at least 1 (cut at the image's edge)\n"
    "  --size WxH           the output in pixels, 2 to 29999 a side\n"
    "  --percent P          the output in whole percent, 1 to 1000000; a side past 29999 pixels\n"
    "                       is brought down, both sides by the same factor (--size or --percent,\n"
    "                       not both)\n"
    "  --resolution R       pixels per inch\n"
    "  --mode M             rgb, gray, duotone, optimal, system, custom=FILE (a palette of up to\n"
    "                       256 red, green, blue byte triples), cmyk, lab or multichannel\n"
    "  --speed S            the enlargement method: hq (the default), fast or turbo\n"
    "  --dialog             show the open-options dialog (it takes only --speed over)\n"
    "options, before the command:\n"
    "  --log                print every request, the results and the host's counters\n"
    "  --unattended         answer every dialog with its default button and print its text and\n"
    "                       the button pressed (./ovhost gives it, unless --attended comes first)\n"
    "  --attended           first, to ./ovhost or ./run.sh ovhost only: leave the dialogs to\n"
    "                       you (needs a display)\n"
    "  --screenshots DIR    with --unattended, keep a picture of each dialog answered in DIR\n"
    "  --dialogs            scripted requests show their dialogs\n"
    "  --help               this text\n";

// The whole usage when nothing was asked, else what was wrong and where to look.
int UsageError(const std::string& why) {
  std::fflush(stdout);  // what was printed before comes first
  if (why.empty())
    std::fprintf(stderr, "%s", kUsage);
  else
    std::fprintf(stderr, "ovhost: %s (ovhost --help lists the commands)\n", why.c_str());
  return 2;
}

int Failed(const std::string& why) {
  std::fflush(stdout);  // what was printed before comes first
  std::fprintf(stderr, "ovhost: %s\n", why.c_str());
  return 1;
}

void PrintCounters(const HostServices& services) {
  const HostCounters c = services.Counters();
  std::printf("live host buffers %lld, handles %lld, descriptor tokens %lld; misuses %lld\n",
              static_cast<long long>(c.liveBuffers), static_cast<long long>(c.liveHandles),
              static_cast<long long>(c.liveReadTokens + c.liveWriteTokens), static_cast<long long>(c.misuses));
}

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, bytes >= 1e9 ? "%.1f GB" : "%.0f MB", bytes >= 1e9 ? bytes / 1e9 : bytes / 1e6);
  return text;
}

std::string ModeText(std::int16_t mode) {
  switch (mode) {
    case kHostModeBitmap: return "bitmap";
    case kHostModeGrayscale: return "gray";
    case kHostModeIndexed: return "indexed colour";
    case kHostModeRgb: return "RGB";
    case kHostModeCmyk: return "CMYK";
    case kHostModeMultichannel: return "multichannel";
    case kHostModeDuotone: return "duotone";
    case kHostModeLab: return "Lab";
    default: return "mode " + std::to_string(mode);
  }
}

// "512 x 512 RGB with 1 extra channel, 72 pixels per inch"
std::string Describe(const HostDocument& d) {
  std::string text = std::to_string(d.width) + " x " + std::to_string(d.height) + " " + ModeText(d.mode);
  const int extras = d.mode == kHostModeMultichannel ? 0 : d.planes - ColourPlanes(d.mode);
  if (d.mode == kHostModeMultichannel) text += " of " + std::to_string(d.planes) + " channels";
  if (extras > 0) text += " with " + std::to_string(extras) + (extras == 1 ? " extra channel" : " extra channels");
  char resolution[96];
  const double x = ResolutionPpi(d.horizontalResolution), y = ResolutionPpi(d.verticalResolution);
  if (x == y)
    std::snprintf(resolution, sizeof resolution, ", %.6g pixels per inch", std::round(x * 100) / 100);
  else
    std::snprintf(resolution, sizeof resolution, ", %.6g x %.6g pixels per inch", std::round(x * 100) / 100,
                  std::round(y * 100) / 100);
  return text + resolution;
}

// Why a request through the plug-in failed, in words. A positive result is one the plug-in
// has already told the user (in its message box, printed above when unattended).
// Whether the plug-in's own message said "not enough RAM": it ends with the message's code,
// the codec's or the standard library's out-of-memory code made positive.
bool PluginRanOutOfMemory(std::int16_t result) { return result > 0 && IsMemoryCode(PluginCode(result)); }

std::string FailureText(const std::string& action, const std::string& file, std::int16_t result,
                        const HostFormatRecord* record) {
  if (result == kHostOutOfMemory && record != nullptr && record->imageWidth > 0) {
    const double bytes = double(record->imageWidth) * record->imageHeight * std::max<int>(record->planes, 1);
    return "not enough memory to " + action + " " + file + " at " + std::to_string(record->imageWidth) + " x " +
           std::to_string(record->imageHeight) + " (" + Megabytes(bytes) + "); ask for a smaller size";
  }
  if (result == kHostOutOfMemory) return "not enough memory to " + action + " " + file;
  if (result == kHostUserCancelled) return action + " " + file + ": cancelled";
  if (result == kHostFileNotFound) return "cannot " + action + " " + file + ": no such file";
  if (result == kHostIoError) return "cannot " + action + " " + file + ": the file cannot be created or written";
  if (PluginRanOutOfMemory(result)) return "not enough memory to " + action + " " + file + " as asked";
  if (result > 0) return "the plug-in could not " + action + " " + file + " (its message above gives its code)";
  return "the plug-in could not " + action + " " + file + " (error " + std::to_string(result) + ")";
}

// An image read for saving or exporting, with a word when it had to be reduced to 8 bits.
bool ReadInputImage(const std::string& path, ov::ImageFile* image, std::string* error) {
  if (!ov::ReadImageFile(path, image, error)) return false;
  if (image->fileBits == 16)
    std::printf("note: %s has 16 bits a sample; the host works in 8 bits, so it was rounded to 8 bits a sample\n",
                path.c_str());
  return true;
}

// Whether Windows reaches a full name only by Wine's own form of a path of the system
// underneath (\\?\unix\..., see ov::FilePath): a plug-in given that name, or its own, goes
// wrong with it where it builds names of its own on it or checks their form.
bool OnlyWineReaches(const std::wstring& full) { return full.compare(0, 4, L"\\\\?\\") == 0; }
constexpr const char* kOnlyWineReaches =
    " only by Wine's own form of a name (a folder on its way holds a character Windows does not allow, and has no "
    "short name)";

// Why the export plug-in cannot be handed a folder it names by itself (the export's folder,
// which it checks, or the image's, where its save dialog starts), else empty: one only Wine's
// own form of a name reaches, which the plug-in refuses and its dialog cannot start in, or one
// bearing a device name, which Windows takes for the device as a name's last part.
std::string ExportFolderTrouble(const std::string& folder) {
  const std::wstring full = FullPath(folder);
  if (OnlyWineReaches(full))
    return "Windows reaches the folder " + folder + kOnlyWineReaches + ", which the export plug-in does not take";
  const std::string last = Utf8Text(full.substr(full.find_last_of(L"\\/") + 1));
  if (ov::IsDeviceName(last))
    return "the export plug-in names the folder " + folder + " by itself, and Windows takes \"" + last +
           "\" for a device there";
  return "";
}

// The custom palette file, checked before the open and handed to the plug-in in the system
// code page; false with why when it is missing or its name cannot be carried.
bool CarryPaletteFile(OpenOptions* options, std::string* error) {
  if (!ov::CheckInputFile(options->paletteFile, error)) {
    *error = "the custom palette " + *error;
    return false;
  }
  std::string carried;
  if (!CodePageText(FullPath(options->paletteFile), &carried)) {
    *error = CannotCarryText(options->paletteFile);
    return false;
  }
  for (DescriptorItem& item : options->descriptor)
    if (item.key == HostCode("ov2s")) item = DescriptorItem::Alias(HostCode("ov2s"), carried);
  return true;
}

// Why output must not be written: it is one of the files the command reads (the plug-in
// among them).
std::string OutputReadsItself(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs)
    if (std::string same = OutputIsInputText(output, input); !same.empty()) return same;
  return "";
}

// Why the outputs must not be written, else empty: each is begun as a single output is, and no
// two may be one file (one a link to the other), where one would replace the other. Those
// begun are in *begun (none when refused).
std::string OutputsRefusal(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                           std::vector<ov::OutputFile>* begun) {
  std::string error;
  begun->clear();
  for (std::size_t n = 0; n < outputs.size(); ++n) {
    if (std::string same = OutputReadsItself(outputs[n], inputs); !same.empty()) return same;
    for (std::size_t m = 0; m < n; ++m)
      if (SameFile(outputs[n], outputs[m]))
        return "cannot write " + outputs[n] + ": it is the same file as " + outputs[m] +
               ", and one channel would replace the other; name another output file";
  }
  if (!BeginOutputs(outputs, begun, &error)) return error;
  return "";
}

// The files an open reads: the plug-in, the file and a custom palette.
std::vector<std::string> OpenInputs(const std::vector<std::string>& args, const OpenOptions& options) {
  std::vector<std::string> inputs = {args[1], args[0]};
  if (!options.paletteFile.empty()) inputs.push_back(options.paletteFile);
  return inputs;
}

// Why the image is larger than the plug-in takes (before anything is written), else empty.
std::string TooLarge(const std::string& path, const ov::ImageFile& image, const PluginModule& plugin,
                     const std::string& pluginPath) {
  return SizeRefusal(path, image.width, image.height, ov::ImageName(pluginPath), OfferOf(plugin.properties()));
}

// A whole number from 1 to 100, else false.
bool Quality(const std::string& text, int* quality) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *quality = std::atoi(text.c_str());
  return *quality >= 1 && *quality <= 100;
}

int Run(const std::vector<std::string>& argv) {
  HostArguments parsed;
  std::string error;
  if (!ParseHostArguments(argv, &parsed, &error)) return UsageError(error);
  if (parsed.help) {
    std::printf("%s", kUsage);
    return 0;
  }
  const bool log = parsed.log, unattended = parsed.unattended, dialogs = parsed.dialogs;
  const std::string& screenshots = parsed.screenshots;
  const std::string& command = parsed.command;
  const std::vector<std::string>& args = parsed.args;

  if (!ov::CheckInputFile(args[0], &error)) return Failed(error + " (the plug-in)");
  // The plug-in loads the libraries beside it by its own module's name.
  if (OnlyWineReaches(FullPath(args[0])))
    return Failed(args[0] + ": Windows reaches its folder" + kOnlyWineReaches +
                  ", from which the plug-in cannot load the libraries beside it; put its folder elsewhere");
  // What the plug-in's property list does not offer, the editor never asks of it.
  if (const std::string refusal = PluginOfferRefusal(command, args[0]); !refusal.empty()) return Failed(refusal);

  HostServices services;
  if (log) services.log.EchoTo(stdout);
  services.SetPlayInfo(dialogs ? kHostPlayDisplay : kHostPlayDontDisplay);
  std::unique_ptr<DialogRobot> robot;
  if (unattended) {
    robot = std::make_unique<DialogRobot>();
    if (!robot->SaveScreenshots(screenshots, "dialog", &error)) return Failed("cannot keep the dialogs' pictures: " + error);
    const bool about = command == "about";
    // The About box is a picture without a title bar: it is told by what it is.
    const std::string aboutTitle = "About " + ov::ImageName(args[0]);
    robot->SetAnswer([about, aboutTitle](HWND dialog, const SeenDialog& seen) {
      // A box with neither title nor text (the export's progress window) has nothing to say,
      // unless it draws its texts itself (the format plug-in's About box). An About box that
      // is a picture (the export plug-in's) has its words in the picture: it is told as one.
      std::string message = seen.Message();
      if (seen.caption.empty() && message.empty())
        for (const std::string& text : DrawnTexts(dialog)) message += (message.empty() ? "" : " / ") + text;
      RECT picture{};
      if (about && seen.caption.empty() && message.empty() && GetClientRect(dialog, &picture))
        message = "a picture of " + std::to_string(picture.right) + " x " + std::to_string(picture.bottom) +
                  " pixels, its words drawn in it (--screenshots DIR keeps it)";
      const std::string title = seen.caption.empty() && about ? aboutTitle : seen.caption;
      if (!seen.caption.empty() || !message.empty()) {
        const std::string answer = "(answered: " + seen.ButtonWord(DialogRobot::DefaultControl(seen)) + ")";
        std::printf("dialog \"%s\": %s%s\n", title.c_str(), message.empty() ? "" : (message + " ").c_str(), answer.c_str());
      }
      if (!seen.screenshotTrouble.empty())
        std::printf("note: the picture of dialog \"%s\" was not kept: %s\n", title.c_str(), seen.screenshotTrouble.c_str());
      DialogRobot::PressDefault(dialog, seen);
    });
  }

  PluginModule plugin;
  if (!plugin.Load(FullPath(args[0]), &error)) return Failed(args[0] + ": " + error);
  if (unattended) RecordDrawnText(plugin.module());

  std::int16_t result = 0;
  std::string failure;
  if (command == "info") {
    for (const PiplProperty& p : plugin.properties())
      std::printf("%s %s\n", FourCCText(p.key).c_str(), PropertyValueText(p).c_str());
    return plugin.properties().empty() ? 1 : 0;
  } else if (command == "about") {
    result = OfferOf(plugin.properties()).exporter ? ExportHost(plugin, services).About()
                                                    : FormatHost(plugin, services).About();
    if (result != 0) failure = FailureText("show the About box of", args[0], result, nullptr);
  } else if (command == "write" || command == "save") {
    std::vector<DescriptorItem> recorded;
    if (command == "save" && !ParseSaveOptions(std::vector<std::string>(args.begin() + 3, args.end()), &recorded, &error))
      return UsageError(error);
    if (!ov::CheckInputFile(args[1], &error)) return Failed(error);
    if (const std::string same = OutputReadsItself(args[2], {args[1], args[0]}); !same.empty()) return Failed(same);
    ov::ImageFile image;
    if (!ReadInputImage(args[1], &image, &error)) return Failed(error);
    if (const std::string large = TooLarge(args[1], image, plugin, args[0]); !large.empty()) return Failed(large);
    ov::OutputFile output;
    if (!output.Begin(args[2], &error)) return Failed(error);
    if (command == "save") services.SetDescriptor(recorded);
    const HostDocument document = DocumentFromImage(image);
    FormatHost host(plugin, services);
    result = host.Write(document, output);
    if (result == 0) ReportPlaced(args[2]);
    if (result != 0) {
      failure = FailureText("write", args[2], result, nullptr);
      if (!host.placeError().empty()) failure = host.placeError();
      // The plug-in's own message says only that the write failed.
      if (KernelSeams::Files().diskFull) failure = "cannot write " + args[2] + ": the disk is full";
    } else if (command == "save") {
      const bool lossy = args.size() == 4;
      std::string how = lossy ? "visually lossless" : "lossless";
      if (!lossy && image.fileBits == 16) how = "lossless to the 8-bit samples, not to the 16-bit file";
      std::printf("saved %s: %s, %s, %lld bytes\n", args[2].c_str(), Describe(document).c_str(), how.c_str(),
                  static_cast<long long>(host.writtenBytes()));
    } else {
      std::printf("wrote %s: %s, %lld bytes\n", args[2].c_str(), Describe(document).c_str(),
                  static_cast<long long>(host.writtenBytes()));
    }
  } else if (command == "open" || command == "read") {
    // A read is an open without options.
    OpenOptions options;
    if (!ParseOpenOptions(std::vector<std::string>(args.begin() + 3, args.end()), &options, &error))
      return UsageError(error);
    if (!ov::CheckInputFile(args[1], &error)) return Failed(error);
    if (!options.paletteFile.empty() && !CarryPaletteFile(&options, &error)) return Failed(error);
    // The name given is the files' the open writes, whichever they are: one ending in / is a
    // folder's.
    if (const std::string refusal = ov::FileNameRefusal(args[2]); !refusal.empty()) return Failed(refusal);
    SourceFacts facts;
    if (!ProbeSourceFile(args[1], &facts, &error)) return Failed(error);
    // The files the open writes (one a channel in some modes), all checked before it reads.
    const std::vector<std::string> outputs = OpenPngNames(args[2], facts);
    std::vector<ov::OutputFile> begun;
    if (const std::string refusal = OutputsRefusal(outputs, OpenInputs(args, options), &begun); !refusal.empty())
      return Failed(refusal);
    const OpenPlan plan = PlanOpen(args[1], facts, options);
    if (!plan.refusal.empty()) return Failed(plan.refusal);
    for (const std::string& note : plan.notes) std::printf("note: %s\n", note.c_str());
    services.SetDescriptor(options.descriptor);
    if (options.dialog) services.SetPlayInfo(kHostPlayDisplay);
    HostDocument document;
    FormatHost host(plugin, services);
    result = host.Read(FullPath(args[1]), &document);
    if (result != 0) {
      failure = FailureText("open", args[1], result, &host.record());
      // The dialog does not take --mode over: a table chosen there is not the one given.
      const std::string words =
          OpenFailureWords(PluginCode(result), args[1], facts, options.dialog ? "" : options.paletteFile);
      if (PluginRanOutOfMemory(result))
        failure += ": " + MemoryHint(options, facts);
      else if (!words.empty())
        failure = "the plug-in could not open " + args[1] + ": " + words;
    } else {
      std::printf("opened %s: %s\n", args[1].c_str(), Describe(document).c_str());
      // The files the document became, checked in turn where the file's facts foretold others.
      const std::vector<std::string> written = DocumentPngNames(args[2], document);
      if (written != outputs)
        if (const std::string refusal = OutputsRefusal(written, OpenInputs(args, options), &begun); !refusal.empty())
          return Failed(refusal);
      std::vector<std::string> notes;
      if (!WriteDocumentPng(begun, document, &error, &notes)) return Failed(error);
      // Every one is noted before any is told: a run cut short meanwhile names them all.
      for (const std::string& name : written) ReportPlaced(name);
      for (const std::string& name : written) std::printf("wrote %s\n", name.c_str());
      if (const int left = DocumentPngChannelsLeftOut(document); left > 0)
        std::printf("note: %s holds the first of the %d extra channels as its alpha; a PNG holds no more, so the "
                    "other %d %s left out\n",
                    args[2].c_str(), left + 1, left, left == 1 ? "was" : "were");
      for (const std::string& note : notes) std::printf("note: %s\n", note.c_str());
    }
  } else if (command == "demo") {
    if (!ov::CheckGivenFolder(args[1], true, &error)) return Failed("cannot write the demo's pictures: " + error);
    const std::vector<ov::ListedImage> images = ov::ListImages(std::vector<std::string>(args.begin() + 2, args.end()));
    const int status = RunVxlDemo(plugin, services, images, args[1]);
    if (log) PrintCounters(services);
    return status;
  } else if (command == "export") {
    int quality = 100;
    if (args.size() == 4 && !Quality(args[3], &quality))
      return UsageError("the export quality is a whole number from 1 to 100, not " + args[3]);
    if (args.size() >= 3 && args[2].empty()) return UsageError("no folder given to export " + args[1] + " into");
    // Its save dialog starts in the image's folder at its own quality: the replay's are not its.
    if (args.size() >= 3 && dialogs)
      return Failed("with --dialogs the export's save dialog chooses the folder and the quality: give neither (or "
                    "leave out --dialogs to export into " + args[2] + ")");
    // The FIF file the export writes, named after the image by the plug-in's rule, in the
    // folder given or (as its dialog proposes) the image's own.
    const std::string fifFolder = ExportFolder(args), imageFolder = ExportFolder({args[0], args[1]});
    if (!ov::CheckInputFile(args[1], &error)) return Failed(error);
    // The export plug-in is given the image's and the folder's names in the system code page,
    // and names the file after the image's name as it is given it.
    ExportSettings settings;
    if (!CodePageText(FullPath(args[1]), &settings.documentName)) return Failed(CannotCarryText(args[1]));
    const std::string handed = settings.documentName.substr(0, kDocumentNameBytes);
    const std::string fif = ExportFile(args, Utf8Text(CodePageWide(handed.c_str())));
    if (fif.empty()) return Failed("cannot export " + args[1] + ": its name is too long to name a FIF file after");
    if (args.size() >= 3 && !ov::CheckGivenFolder(fifFolder, false, &error))
      return Failed("cannot export into " + fifFolder + ": " + error);
    // The plug-in writes the file by itself, by the dialog too: Windows must mean by its name
    // the file this system does (and does again where the file takes its name).
    if (const std::string other = ov::NameDisagreement(fif); !other.empty())
      return Failed("cannot export " + args[1] + " as " + fif + ": " + other);
    if (const std::string why = ExportFolderTrouble(fifFolder); !why.empty())
      return Failed(args.size() >= 3
                        ? "cannot export into " + fifFolder + ": " + why + "; export into another folder"
                        : "cannot export " + args[1] + " by the save dialog, which starts in its folder: " + why +
                              "; give a folder to export into");
    if (const std::string same = OutputReadsItself(fif, {args[1], args[0]}); !same.empty()) return Failed(same);
    ov::ImageFile image;
    if (!ReadInputImage(args[1], &image, &error)) return Failed(error);
    if (const std::string large = TooLarge(args[1], image, plugin, args[0]); !large.empty()) return Failed(large);
    std::string folder;
    // The file it writes could be made there now (a link to no file or to a folder, a read-only
    // file, a folder that cannot be written refuse it before the work); the plug-in's own is
    // begun where it makes it, through the host's seams. By the dialog answered unattended
    // too, whose default is that very file (a folder under its name would only open there); one
    // a person answers may name another.
    if ((args.size() >= 3 || unattended) && !ov::CheckOutputPath(fif, &error))
      return Failed("cannot export " + args[1] + ": " + error);
    if (args.size() >= 3) {
      if (!CodePageText(FullPath(args[2]), &folder)) return Failed(CannotCarryText(args[2]));
      // A recorded export of the fractal export module: its folder, mode and web scale.
      std::vector<DescriptorItem> recorded = {
          DescriptorItem::String(HostCode("ovPS"), folder),
          DescriptorItem::Enumerated(HostCode("ovPE"), HostCode("ovPe"), HostCode(quality == 100 ? "ovPp" : "ovPw"))};
      if (quality != 100) recorded.push_back(DescriptorItem::Integer(HostCode("ovPA"), 100 - quality));
      services.SetDescriptor(recorded);
    }
    // The file the plug-in writes takes its name through the gate, by the name the user knows.
    std::vector<NamedFolder> folders;
    if (args.size() >= 3) folders.push_back(FolderNamed(fifFolder));
    folders.push_back(FolderNamed(imageFolder));
    KernelSeams::SetPluginFileName(
        [&folders](const std::string& windowsName) { return NamesOfExportedFile(folders, windowsName); });
    result = ExportHost(plugin, services).Export(RgbDocument(DocumentFromImage(image)), settings);
    KernelSeams::SetPluginFileName(nullptr);
    // A file the plug-in made and left (neither moved to its name nor deleted) goes.
    KernelSeams::AbandonPluginFiles();
    const FileFaults& files = KernelSeams::Files();
    if (result != 0) {
      failure = files.placeRefusal.empty() ? FailureText("export", args[1], result, nullptr)
                                           : "cannot export " + args[1] + ": " + files.placeRefusal;
      if (files.diskFull) failure = "cannot export " + args[1] + ": cannot write " + fif + ": the disk is full";
    } else {
      ReportPlaced(files.placed.empty() ? "the FIF file of " + args[1] : files.placed);
      std::printf("exported %s%s\n", args[1].c_str(), files.placed.empty() ? "" : (" as " + files.placed).c_str());
    }
  }
  if (log) {
    std::printf("result %d\n", result);
    PrintCounters(services);
  }
  if (!failure.empty()) return Failed(failure);
  return result == 0 ? 0 : 1;
}

}  // namespace

int main() {
  // The arguments as the user typed them, in UTF-8, and printed so.
  PrintInUtf8();
  const std::vector<std::string> arguments = Utf8Arguments();
  // Whatever runs out of memory ends here, with the picture being written already removed by
  // its writer.
  int status = 1;
  ReportTemporaries();
  std::string error;
  try {
    status = TakeNameFolders(&error) && UseLauncherGate(&error) ? Run(arguments) : Failed(error);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "ovhost: not enough memory to finish; nothing was written\n");
  } catch (const std::filesystem::filesystem_error& e) {
    // A name that cannot be turned into one Windows takes (./ovhost refuses those before the
    // host starts: a name that is not UTF-8). Each output's name is turned in its checks,
    // before any file is made for it.
    const std::string name = e.path1().empty() ? "" : " " + Utf8Text(e.path1().wstring());
    status = Failed("a name" + name + " cannot be given to Windows as it is (" + e.code().message() +
                    "): the run stops there");
  }
  std::fflush(stdout);
  ReportExitStatus(status);
  return status;
}
