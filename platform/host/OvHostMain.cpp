// ovhost: the stand-in host as a command. It loads a plug-in as the image editor does and
// runs one request through it, reading and writing PNG files.
//
//   ovhost [options] read <plug-in> <file> <out.png>     open a file, save what it shows as PNG
//   ovhost [options] write <plug-in> <image> <file>      save a PNG or JPEG image as the plug-in's file
//   ovhost [options] save <plug-in> <in.png> <out.vxl> [--lossy]
//                                                        save an image as VXL, lossless unless --lossy
//   ovhost [options] open <plug-in> <file> <out.png> [--crop L,T,W,H] [--size WxH | --percent P]
//         [--resolution R] [--mode rgb|gray|duotone|optimal|system|custom=FILE|cmyk|lab|multichannel]
//         [--speed hq|fast|turbo] [--dialog]
//                                                        open a file as a replayed script asks; modes
//                                                        PNG cannot hold become one gray PNG a channel
//   ovhost [options] export <plug-in> <image> [<folder> [<quality>]]
//                                                        run an export plug-in on an image (gray
//                                                        becomes RGB); with a folder, replay a
//                                                        recorded export of quality 1 to 100
//                                                        (default 100) into that folder
//   ovhost [options] demo <plug-in> <out-folder> <image or folder>...
//                                                        the main job on sample images: save, reopen
//                                                        at several sizes, print sizes, times, PSNR
//   ovhost [options] about <plug-in>
//   ovhost [options] info <plug-in>                      the plug-in's properties
//
// Options: --log (print every request), --unattended (answer every dialog with its default
// button and print its text), --screenshots <folder> (with --unattended), --dialogs (scripted
// requests show their dialogs).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/DescriptorStore.h"
#include "platform/host/DialogRobot.h"
#include "platform/host/ExportHost.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/OpenOptions.h"
#include "platform/host/PluginModule.h"
#include "platform/host/VxlDemo.h"
#include "platform/imagefile/ImageFile.h"

namespace {

using namespace ov::host;

std::wstring Wide(const std::string& s) { return WidePath(s); }

std::string Narrow(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(std::size_t(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(std::strlen(s.c_str()));
  return s;
}

// A full path, so the plug-in is loaded from where the user named it and nowhere else.
std::wstring FullPath(const std::string& path) {
  const std::wstring w = Wide(path);
  wchar_t full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(w.c_str(), DWORD(sizeof full / sizeof full[0]), full, nullptr);
  return n > 0 && n < sizeof full / sizeof full[0] ? std::wstring(full) : w;
}

int Usage() {
  std::fprintf(stderr,
               "usage: ovhost [--log] [--unattended] [--screenshots folder] [--dialogs] command ...\n"
               "  read <plug-in> <file> <out.png>\n"
               "  write <plug-in> <image> <file>\n"
               "  save <plug-in> <in.png> <out.vxl> [--lossy]\n"
               "  open <plug-in> <file> <out.png> [--crop L,T,W,H] [--size WxH | --percent P] [--resolution R]\n"
               "       [--mode rgb|gray|duotone|optimal|system|custom=FILE|cmyk|lab|multichannel]\n"
               "       [--speed hq|fast|turbo] [--dialog]\n"
               "  export <plug-in> <image> [<folder> [<quality>]]\n"
               "  demo <plug-in> <out-folder> <image or folder>...\n"
               "  about <plug-in>\n"
               "  info <plug-in>\n");
  return 2;
}

void PrintCounters(const HostServices& services) {
  const HostCounters c = services.Counters();
  std::printf("live host buffers %lld, handles %lld, descriptor tokens %lld; misuses %lld\n",
              static_cast<long long>(c.liveBuffers), static_cast<long long>(c.liveHandles),
              static_cast<long long>(c.liveReadTokens + c.liveWriteTokens), static_cast<long long>(c.misuses));
}

// The document as PNG files: one picture, or for CMYK, Lab and multichannel documents one
// gray picture per channel (out.1.png, out.2.png, ...).
bool WriteDocument(const std::string& path, const HostDocument& document, std::string* error) {
  if (document.mode != kHostModeCmyk && document.mode != kHostModeLab && document.mode != kHostModeMultichannel)
    return ov::WritePngFile(path, ImageFromDocument(document), error);
  const std::string stem = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0 ? path.substr(0, path.size() - 4) : path;
  for (int p = 0; p < document.planes; ++p) {
    ov::ImageFile channel;
    channel.width = document.width;
    channel.height = document.height;
    channel.channels = 1;
    channel.samples.resize(std::size_t(document.width) * document.height);
    for (std::int32_t y = 0; y < document.height; ++y)
      for (std::int32_t x = 0; x < document.width; ++x)
        channel.samples[std::size_t(y) * document.width + x] = document.Pixel(x, y)[p];
    const std::string name = stem + "." + std::to_string(p + 1) + ".png";
    if (!ov::WritePngFile(name, channel, error)) return false;
    std::printf("wrote %s\n", name.c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool log = false, unattended = false, dialogs = false;
  std::string screenshots;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--log") == 0) {
      log = true;
    } else if (std::strcmp(argv[i], "--unattended") == 0) {
      unattended = true;
    } else if (std::strcmp(argv[i], "--dialogs") == 0) {
      dialogs = true;
    } else if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) {
      screenshots = argv[++i];
    } else {
      return Usage();
    }
  }
  if (argc - i < 2) return Usage();
  const std::string command = argv[i];
  const std::vector<std::string> args(argv + i + 1, argv + argc);

  HostServices services;
  if (log) services.log.EchoTo(stdout);
  services.SetPlayInfo(dialogs ? kHostPlayDisplay : kHostPlayDontDisplay);
  std::unique_ptr<DialogRobot> robot;
  if (unattended) {
    robot = std::make_unique<DialogRobot>();
    robot->SaveScreenshots(screenshots, "dialog");
    robot->SetAnswer([](HWND dialog, const SeenDialog& seen) {
      std::printf("dialog \"%s\": %s\n", seen.caption.c_str(), seen.Message().c_str());
      DialogRobot::PressDefault(dialog, seen);
    });
  }

  PluginModule plugin;
  std::string error;
  if (!plugin.Load(FullPath(args[0]), &error)) {
    std::fprintf(stderr, "ovhost: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }

  std::int16_t result = 0;
  if (command == "info" && args.size() == 1) {
    for (const PiplProperty& p : plugin.properties())
      std::printf("%s (%lu bytes)\n", FourCCText(p.key).c_str(), static_cast<unsigned long>(p.data.size()));
    return plugin.properties().empty() ? 1 : 0;
  } else if (command == "about" && args.size() == 1) {
    result = FormatHost(plugin, services).About();
  } else if (command == "read" && args.size() == 3) {
    HostDocument document;
    result = FormatHost(plugin, services).Read(FullPath(args[1]), &document);
    if (result == 0 && !ov::WritePngFile(args[2], ImageFromDocument(document), &error)) {
      std::fprintf(stderr, "ovhost: %s\n", error.c_str());
      return 1;
    }
  } else if (command == "write" && args.size() == 3) {
    ov::ImageFile image;
    if (!ov::ReadImageFile(args[1], &image, &error)) {
      std::fprintf(stderr, "ovhost: %s\n", error.c_str());
      return 1;
    }
    result = FormatHost(plugin, services).Write(DocumentFromImage(image), FullPath(args[2]));
  } else if (command == "save" && args.size() >= 3) {
    std::vector<DescriptorItem> recorded;
    if (!ParseSaveOptions(std::vector<std::string>(args.begin() + 3, args.end()), &recorded, &error)) {
      std::fprintf(stderr, "ovhost: %s\n", error.c_str());
      return Usage();
    }
    ov::ImageFile image;
    if (!ov::ReadImageFile(args[1], &image, &error)) {
      std::fprintf(stderr, "ovhost: %s\n", error.c_str());
      return 1;
    }
    services.SetDescriptor(recorded);
    result = FormatHost(plugin, services).Write(DocumentFromImage(image), FullPath(args[2]));
  } else if (command == "open" && args.size() >= 3) {
    OpenOptions options;
    if (!ParseOpenOptions(std::vector<std::string>(args.begin() + 3, args.end()), &options, &error)) {
      std::fprintf(stderr, "ovhost: %s\n", error.c_str());
      return Usage();
    }
    services.SetDescriptor(options.descriptor);
    if (options.dialog) services.SetPlayInfo(kHostPlayDisplay);
    HostDocument document;
    result = FormatHost(plugin, services).Read(FullPath(args[1]), &document);
    if (result == 0) {
      std::printf("opened %d x %d, mode %d, %d planes, %.2f x %.2f pixels per inch\n", document.width, document.height,
                  document.mode, document.planes, document.horizontalResolution / 65536.0,
                  document.verticalResolution / 65536.0);
      if (!WriteDocument(args[2], document, &error)) {
        std::fprintf(stderr, "ovhost: %s\n", error.c_str());
        return 1;
      }
    }
  } else if (command == "demo" && args.size() >= 3) {
    const std::vector<std::string> images = ov::ListImageFiles(std::vector<std::string>(args.begin() + 2, args.end()), "");
    const int status = RunVxlDemo(plugin, services, images, args[1]);
    PrintCounters(services);
    return status;
  } else if (command == "export" && args.size() >= 2 && args.size() <= 4) {
    ov::ImageFile image;
    if (!ov::ReadImageFile(args[1], &image, &error)) {
      std::fprintf(stderr, "ovhost: %s\n", error.c_str());
      return 1;
    }
    ExportSettings settings;
    settings.documentName = Narrow(FullPath(args[1]));
    if (args.size() >= 3) {
      // A recorded export of the fractal export module: its folder, mode and web scale.
      const int quality = args.size() == 4 ? std::atoi(args[3].c_str()) : 100;
      if (quality < 1 || quality > 100) return Usage();
      std::vector<DescriptorItem> recorded = {
          DescriptorItem::String(HostCode("ovPS"), Narrow(FullPath(args[2]))),
          DescriptorItem::Enumerated(HostCode("ovPE"), HostCode("ovPe"), HostCode(quality == 100 ? "ovPp" : "ovPw"))};
      if (quality != 100) recorded.push_back(DescriptorItem::Integer(HostCode("ovPA"), 100 - quality));
      services.SetDescriptor(recorded);
    }
    result = ExportHost(plugin, services).Export(RgbDocument(DocumentFromImage(image)), settings);
  } else {
    return Usage();
  }
  std::printf("result %d\n", result);
  PrintCounters(services);
  return result == 0 ? 0 : 1;
}
