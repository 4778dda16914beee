// Peak memory and time of small windows of huge enlargements, each request decoded in a
// child process of its own, whose maximum resident size (wait4's ru_maxrss, what
// getrusage(RUSAGE_CHILDREN) reports for it) and decode time go into one table row:
//
// - fxdec32, called as the format plug-in's FIF road calls it: camera.png compressed by
//   fxenc32 into a stream of about 19 KB, opened with a 10 x 10 crop of the stored picture at
//   586 x 586 and at 879 x 879 (the whole picture at 30004 and 45005 a side), and the same
//   crop with the whole picture at the largest side fxdec32 takes, 65535;
// - the codec engine through its handle interface, as the read road steps it (band by band,
//   one state a step): an 8 x 8 RGB file at 8190 x 8190 with a 64 x 64 window, and camera.png
//   saved losslessly, opened with the crop 0,0,8,8 at 500 x 500 (the whole picture at 32000
//   a side), each with HQ, fast and turbo.
//
// Each file is also decoded whole at its own size: the peer its windows are measured
// against ("x own"), beside the window's own bytes ("x window": the peak above the
// program's own resident size, over the window's bytes). The inputs are made by a child of
// their own, so that the parent stays small: a child starts with its parent's resident size
// (the kernel counts the parent's pages until the child's own program replaces them). The
// parent watches each child: one that holds more than the memory budget (what the machine
// has available less 2 GiB, or --budget-mib) or runs longer than --seconds (60) is stopped,
// and its row says so, with the peak it had reached.
//
//   decode_memory [--seconds n] [--budget-mib n] [--only fif|vxl]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchImage.h"
#include "bench/fif/FifCompress.h"
#include "bench/vxl/HandleEncode.h"
#include "codec/engine/DecoderInterface.h"
#include "platform/fxdec32/Fxdec32.h"

extern char** environ;

namespace {

using ov::bench::BenchImage;

// camera.png through fxenc32 at this speed and quality: a stream of about 19 KB.
constexpr std::int32_t kFifSpeed = 20, kFifQuality = 62;

enum class Kind { kNothing, kFif, kVxl };

struct Request {
  std::string name;
  Kind kind = Kind::kNothing;
  std::string file;  // in the scratch folder
  std::int32_t wholeWidth = 0, wholeHeight = 0;
  std::int32_t x = 0, y = 0, width = 0, height = 0;  // the window; 0 x 0: the whole output
  std::int32_t scaleCode = 0;                        // the engine's: 0 HQ, 32 fast, 16 turbo
  std::int32_t bytesPerPixel = 3;
  std::string peer;  // the row of the same file decoded whole at its own size
};

// What the read road asks for a crop of the stored picture at an output size: the whole
// picture at the crop's scale, and the window at the crop's scaled position.
Request Scaled(std::string name, Kind kind, std::string file, std::int32_t stored, std::int32_t cropLeft,
               std::int32_t cropSide, std::int32_t outputSide) {
  Request r;
  r.name = std::move(name);
  r.kind = kind;
  r.file = std::move(file);
  const double scale = double(outputSide) / cropSide;
  r.wholeWidth = r.wholeHeight = static_cast<std::int32_t>(std::ceil(stored * scale));
  r.x = r.y = static_cast<std::int32_t>(cropLeft * scale);
  r.width = r.height = outputSide;
  return r;
}

Request Whole(std::string name, Kind kind, std::string file, std::int32_t side, std::int32_t bytesPerPixel) {
  Request r;
  r.name = std::move(name);
  r.kind = kind;
  r.file = std::move(file);
  r.wholeWidth = r.wholeHeight = r.width = r.height = side;
  r.bytesPerPixel = bytesPerPixel;
  return r;
}

std::vector<Request> Requests() {
  std::vector<Request> list;
  Request nothing;
  nothing.name = "the program alone (reads the file, decodes nothing)";
  nothing.file = "camera.fif";
  list.push_back(nothing);

  list.push_back(Whole("fxdec32 camera.fif whole at 512", Kind::kFif, "camera.fif", 512, 3));
  for (std::int32_t side : {586, 879}) {
    Request r = Scaled("fxdec32 camera.fif crop 0,0,10,10 at " + std::to_string(side), Kind::kFif, "camera.fif", 512,
                       0, 10, side);
    r.peer = list[1].name;
    list.push_back(r);
  }
  Request largest = list.back();
  largest.name = "fxdec32 camera.fif 10x10 of the picture at 65535";
  largest.wholeWidth = largest.wholeHeight = 65535;
  largest.width = largest.height = 1280;
  list.push_back(largest);

  const char* speeds[3] = {"HQ", "fast", "turbo"};
  const std::int32_t codes[3] = {0, 32, 16};
  list.push_back(Whole("engine rgb8.vxl whole at 8", Kind::kVxl, "rgb8.vxl", 8, 3));
  const std::string rgbPeer = list.back().name;
  list.push_back(Whole("engine camera.vxl whole at 512", Kind::kVxl, "camera.vxl", 512, 1));
  const std::string cameraPeer = list.back().name;
  for (int k = 0; k < 3; ++k) {
    Request r;
    r.name = std::string("engine rgb8.vxl 64x64 of 8190, ") + speeds[k];
    r.kind = Kind::kVxl;
    r.file = "rgb8.vxl";
    r.wholeWidth = r.wholeHeight = 8190;
    r.width = r.height = 64;
    r.scaleCode = codes[k];
    r.peer = rgbPeer;
    list.push_back(r);
  }
  for (int k = 0; k < 3; ++k) {
    Request r = Scaled(std::string("engine camera.vxl crop 0,0,8,8 at 500, ") + speeds[k], Kind::kVxl, "camera.vxl",
                       512, 0, 8, 500);
    r.scaleCode = codes[k];
    r.bytesPerPixel = 1;
    r.peer = cameraPeer;
    list.push_back(r);
  }
  return list;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// ---- The child: one decode ----

std::int16_t OV_CDECL NeverCancel(std::int32_t, std::int32_t) { return 0; }

// The calls of the plug-in's FIF road: the whole output size, RGB pixels, a progress
// procedure, then the window (its left and top made even, as the road asks) into a buffer
// of the window's size.
std::int32_t DecodeFif(const std::vector<std::uint8_t>& bytes, const Request& r) {
  FxdHandle h = 0;
  if (FxdStatus s = FxdCreate(&h)) return s;
  const std::int32_t width = r.width + (r.x & 1), height = r.height + (r.y & 1), rowBytes = 3 * width;
  std::vector<std::uint8_t> buffer(std::size_t(rowBytes) * height);
  FxdStatus s = FxdAttach(h, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  if (s == 0) s = FxdSetOutputSize(h, r.wholeWidth, r.wholeHeight);
  if (s == 0) s = FxdSetPixelLayout(h, 1, 2, 3, 4, 0);
  if (s == 0) s = FxdSetProgressProc(h, NeverCancel, 2);
  if (s == 0) s = FxdDecodeRect(h, buffer.data(), r.x & ~1, r.y & ~1, width, height, rowBytes);
  FxdEndWork(h);
  FxdDestroy(h);
  return s;
}

template <class Block>
Block NewBlock() {
  Block block{};
  block.size = static_cast<std::int32_t>(sizeof(Block));
  return block;
}

// The engine as the read road steps it: band mode, one state a step, each band into one
// buffer of the largest band's size that the start reports.
std::int32_t DecodeVxl(const std::vector<std::uint8_t>& bytes, const Request& r) {
  std::int32_t handle = 0;
  if (std::int32_t code = VXLGOpenDecoder(&handle)) return code;
  VXLGInputParams input = NewBlock<VXLGInputParams>();
  input.data = bytes.data();
  input.byteCount = static_cast<std::uint32_t>(bytes.size());
  VXLGFileInfo file = NewBlock<VXLGFileInfo>();
  VXLGDecodeParams p = NewBlock<VXLGDecodeParams>();
  p.imageIndex = 0;
  p.outputWidth = r.wholeWidth;
  p.outputHeight = r.wholeHeight;
  if (r.width != r.wholeWidth || r.height != r.wholeHeight) {
    p.windowX = r.x;
    p.windowY = r.y;
    p.windowWidth = r.width;
    p.windowHeight = r.height;
  }
  p.pixelFormat = r.bytesPerPixel == 3 ? 0x2100u : 0x210Eu;
  p.partial = 1;
  p.scaleMethod = r.scaleCode;
  p.bandMode = 1;
  std::int32_t code = VXLGSetDecoderInput(handle, &input);
  if (code == 0) code = VXLGGetFileInfo(handle, &file);
  if (code == 0) code = VXLGStartDecode(handle, &p);
  if (code == 0) {
    std::vector<std::uint8_t> band(std::size_t(r.bytesPerPixel) * std::max(p.fullWidth, 0) * std::max(p.fullHeight, 0));
    void* planes[1] = {band.data()};
    std::int32_t strides[1] = {p.deliveredWidth * r.bytesPerPixel};
    VXLGDecodeStepParams step = NewBlock<VXLGDecodeStepParams>();
    step.planes = planes;
    step.strides = strides;
    step.stepMode = 0;
    while ((code = VXLGDecodeStep(handle, &step)) == 0) {
      if (step.percent >= 100 || (step.deliveredWidth > 0 && step.deliveredHeight > 0)) break;
      if (step.nextWidth > 0 && step.nextHeight > 0) strides[0] = step.nextWidth * r.bytesPerPixel;
    }
  }
  VXLGEndDecode(handle);
  VXLGCloseDecoder(handle);
  return code;
}

int DecodeOne(const std::vector<Request>& requests, std::size_t index, const std::string& folder) {
  const Request& r = requests[index];
  const std::vector<std::uint8_t> bytes = ReadFile(folder + "/" + r.file);
  const auto start = std::chrono::steady_clock::now();
  std::int32_t status = 0;
  if (r.kind == Kind::kFif) status = DecodeFif(bytes, r);
  if (r.kind == Kind::kVxl) status = DecodeVxl(bytes, r);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d %.3f\n", status, seconds);
  return 0;
}

// ---- The parent: the inputs, the children, the table ----

std::int64_t MeminfoKiB(const char* field) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  std::int64_t value = 0;
  std::string unit;
  while (in >> name >> value >> unit)
    if (name == field) return value;
  return -1;
}

std::int64_t ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

struct Outcome {
  bool ran = false;
  std::string stopped;  // why the watcher stopped the child, empty when it ended by itself
  std::int32_t status = 0;
  double seconds = 0;
  double peakMiB = 0;
  std::string output;  // what the child printed
};

// Runs this program again with arguments, watched: stopped past the budget or the time cap.
Outcome RunChild(const char* self, const std::vector<std::string>& arguments, double secondsCap,
                 std::int64_t budgetKiB) {
  Outcome o;
  int out[2];
  if (pipe(out) != 0) return o;
  std::vector<char*> argv{const_cast<char*>(self)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (started != 0) {
    close(out[0]);
    return o;
  }
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return o;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (o.stopped.empty()) {
      if (ResidentKiB(pid) > budgetKiB) {
        o.stopped = "stopped: over the budget of " + std::to_string(budgetKiB / 1024) + " MiB";
        kill(pid, SIGKILL);
      } else if (elapsed > secondsCap) {
        o.stopped = "stopped after " + std::to_string(static_cast<int>(secondsCap)) + " s";
        o.seconds = elapsed;
        kill(pid, SIGKILL);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  char text[1024] = {};
  const ssize_t n = read(out[0], text, sizeof text - 1);
  close(out[0]);
  o.ran = true;
  o.peakMiB = usage.ru_maxrss / 1024.0;
  o.output = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
  if (o.stopped.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) o.stopped = "ended abnormally";
  if (o.stopped.empty()) std::sscanf(o.output.c_str(), "%d %lf", &o.status, &o.seconds);
  return o;
}

bool MakeInputs(const std::string& folder) {
  std::vector<BenchImage> images;
  if (!ov::bench::LoadBenchImages({std::string(OV_TESTIMAGES_DIR) + "/camera.png"}, &images) ||
      !ov::bench::LoadBenchImages({std::string(OV_TESTIMAGES_DIR) + "/astronaut.png"}, &images))
    return false;
  const BenchImage& camera = images[0];
  const BenchImage& astronaut = images[1];
  // The gray picture as RGB, as the export plug-in hands it over: three equal samples.
  std::vector<std::uint8_t> bgr;
  for (std::uint8_t v : camera.samples) bgr.insert(bgr.end(), 3, v);
  const std::vector<std::uint8_t> fif = ov::bench::CompressFif("camera", bgr, 512, 512, false, kFifSpeed, kFifQuality);
  BenchImage rgb8;
  rgb8.name = "rgb8";
  rgb8.width = rgb8.height = 8;
  rgb8.channels = 3;
  for (std::int32_t y = 0; y < 8; ++y)
    rgb8.samples.insert(rgb8.samples.end(), astronaut.samples.begin() + y * astronaut.width * 3,
                        astronaut.samples.begin() + y * astronaut.width * 3 + 24);
  std::vector<std::uint8_t> small, whole;
  if (fif.empty() || ov::bench::EncodeThroughHandles(rgb8, 0, &small) != 0 ||
      ov::bench::EncodeThroughHandles(camera, 0, &whole) != 0)
    return false;
  std::printf("0 0 inputs: camera.fif %zu bytes (fxenc32 speed %d, quality %d, of camera.png as RGB), rgb8.vxl %zu bytes "
              "(the top left 8 x 8 of astronaut.png, lossless), camera.vxl %zu bytes (lossless)\n",
              fif.size(), kFifSpeed, kFifQuality, small.size(), whole.size());
  return WriteFile(folder + "/camera.fif", fif) && WriteFile(folder + "/rgb8.vxl", small) &&
         WriteFile(folder + "/camera.vxl", whole);
}

std::string Mib(double v) {
  char text[32];
  std::snprintf(text, sizeof text, v < 10 ? "%.2f" : "%.0f", v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Request> requests = Requests();
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    const std::size_t index = std::strtoul(argv[2], nullptr, 10);
    return index < requests.size() ? DecodeOne(requests, index, argv[3]) : 2;
  }
  if (argc == 3 && std::strcmp(argv[1], "--prepare") == 0) return MakeInputs(argv[2]) ? 0 : 1;
  double secondsCap = 60;
  std::int64_t budgetKiB = MeminfoKiB("MemAvailable:") - 2048 * 1024;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      secondsCap = std::atof(argv[++i]);
    } else if (arg == "--budget-mib" && i + 1 < argc) {
      budgetKiB = std::atoll(argv[++i]) * 1024;
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--seconds n] [--budget-mib n] [--only fif|vxl]\n", argv[0]);
      return 2;
    }
  }
  char folderTemplate[] = "/tmp/decode_memory.XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  const std::string folder = folderTemplate;
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  const Outcome prepared = RunChild(self, {"--prepare", folder}, 600, budgetKiB);
  if (!prepared.stopped.empty() || prepared.output.size() < 4) {
    std::fprintf(stderr, "the inputs could not be made\n");
    return 1;
  }
  std::printf("%s", prepared.output.c_str() + 4);
  std::printf("memory budget of a child %lld MiB, time cap %.0f s\n\n", static_cast<long long>(budgetKiB / 1024),
              secondsCap);
  std::printf("%-52s %-13s %-11s %-8s %9s %9s %9s %8s %8s\n", "request", "whole", "window", "status", "peak MiB",
              "+own MiB", "x window", "x own", "seconds");
  std::vector<Outcome> outcomes(requests.size());
  double basePeak = 0;
  int failures = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Request& r = requests[i];
    if (!only.empty() && r.kind != Kind::kNothing && (only == "fif") != (r.kind == Kind::kFif)) continue;
    if (budgetKiB < 256 * 1024) {
      std::printf("%-52s skipped: the machine has less than 2.25 GiB available\n", r.name.c_str());
      continue;
    }
    const Outcome o = outcomes[i] = RunChild(self, {"--child", std::to_string(i), folder}, secondsCap, budgetKiB);
    if (!o.ran) {
      std::printf("%-52s could not be run\n", r.name.c_str());
      ++failures;
      continue;
    }
    if (r.kind == Kind::kNothing) {
      basePeak = o.peakMiB;
      std::printf("%-52s %-13s %-11s %-8s %9s\n", r.name.c_str(), "", "", "", Mib(o.peakMiB).c_str());
      continue;
    }
    const double above = o.peakMiB - basePeak;
    const double windowMiB = double(r.width) * r.height * r.bytesPerPixel / (1 << 20);
    double peerPeak = 0;
    for (std::size_t k = 0; k < i; ++k)
      if (requests[k].name == r.peer && outcomes[k].ran && outcomes[k].stopped.empty()) peerPeak = outcomes[k].peakMiB;
    const std::string whole = std::to_string(r.wholeWidth) + "x" + std::to_string(r.wholeHeight);
    const std::string window = std::to_string(r.width) + "x" + std::to_string(r.height);
    char ratioWindow[32] = "", ratioPeer[32] = "";
    std::snprintf(ratioWindow, sizeof ratioWindow, "%.1f", above / windowMiB);
    if (peerPeak > 0) std::snprintf(ratioPeer, sizeof ratioPeer, "%.2f", o.peakMiB / peerPeak);
    const std::string status = o.stopped.empty() ? std::to_string(o.status) : "-";
    std::printf("%-52s %-13s %-11s %-8s %9s %9s %9s %8s %8.2f%s%s\n", r.name.c_str(), whole.c_str(), window.c_str(),
                status.c_str(), Mib(o.peakMiB).c_str(), Mib(above).c_str(), ratioWindow, ratioPeer, o.seconds,
                o.stopped.empty() ? "" : "  ", o.stopped.c_str());
    std::fflush(stdout);
  }
  std::printf("\npeak: the child's maximum resident size; +own: above the program alone; x window: +own over the "
              "window's bytes; x own: peak over the same file decoded whole at its own size; status: fxdec32's or the "
              "engine's answer (0 success)\n");
  for (const char* name : {"camera.fif", "rgb8.vxl", "camera.vxl"}) std::remove((folder + "/" + name).c_str());
  rmdir(folder.c_str());
  return failures == 0 ? 0 : 1;
}
