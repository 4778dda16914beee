// The cost of the native header probe against reading the file's bytes, per MiB of file:
// on valid files (the probe stops once the header is parsed) and on files whose header never
// completes (the probe reads them to the end, then fails). Linear cost shows as the same time
// per MiB at 16 and at 64 MiB. Runs under Wine with a display: the failure message of each
// unfinished header is answered by the dialog robot; its fixed cost is measured on its own
// and reported beside the figures.
//
//   probe_bench [repeats [name filter]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/windows/BenchTiming.h"
#include "platform/host/DialogRobot.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "plugin/format/codec/VXLGUtil.h"
#include "plugin/format/entry/BuildIdentity.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/CException.h"
#include "plugin/format/host/PIUtil.h"
#include "tests/plugin/format/EndlessHeaders.h"
#include "tests/support/VxlTestFile.h"

namespace ov::format {

const char* OwnFileName() { return "probe_bench.exe"; }
std::int32_t OwnModuleLookupLine() { return 520; }

}  // namespace ov::format

namespace {

using namespace ov::format;
using Bytes = std::vector<std::uint8_t>;

using ov::bench::Fastest;
using ov::bench::Seconds;

struct Sample {
  std::string name;
  Bytes bytes;
};

Bytes ValidFile(std::int32_t side) {
  ov::testing::TestFile file = ov::testing::OneImageFile(ov::ModelRgb, side, side, 1, 11);
  file.progressTable = true;
  ov::testing::WrittenFile written;
  if (ov::testing::WriteTestFile(file, &written) != 0) {
    std::fprintf(stderr, "cannot write the %d x %d file\n", side, side);
    std::exit(1);
  }
  return written.bytes;
}

// A small valid file whose file-level chunk list holds many empty records before the
// plug-in's own chunk: the probe looks that chunk up by walking the list.
Bytes ManyRecordsFile(int records) {
  ov::testing::TestFile file = ov::testing::OneImageFile(ov::ModelGray8, 8, 8);
  for (int i = 0; i < records; ++i) file.chunks.push_back({0x41414141u, {}});
  file.chunks.push_back({0x6F763223u, Bytes(20, 0)});
  ov::testing::WrittenFile written;
  if (ov::testing::WriteTestFile(file, &written) != 0) std::exit(1);
  return written.bytes;
}

HANDLE WriteAndOpen(const std::string& path, const Bytes& bytes) {
  HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (out == INVALID_HANDLE_VALUE || !WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  CloseHandle(out);
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string filter = argc > 2 ? argv[2] : "";
  ov::host::DialogRobot robot;  // answers the message of each header that never completes
  ov::host::HostServices services;
  HostFileSpec spec{};
  HostFormatRecord record = ov::host::NewFormatRecord(services, &spec);
  SetCurrentRecord(kFormatReadStart, &record);

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "ov_probe_bench_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);

  std::printf("making the files...\n");
  std::fflush(stdout);
  const std::size_t kMiB = 1 << 20;
  const std::vector<Sample> samples = {
      {"valid RGB 512 x 512", ValidFile(512)},
      {"valid RGB 2048 x 2048", ValidFile(2048)},
      {"valid, 200,000 chunks", ManyRecordsFile(200000)},
      {"endless chunk, 16 MiB", LongChunkFile(16 * kMiB)},
      {"endless chunk, 64 MiB", LongChunkFile(64 * kMiB)},
      {"endless chunk list, 16 MiB", ManyChunksFile(16 * kMiB)},
      {"endless chunk list, 64 MiB", ManyChunksFile(64 * kMiB)},
  };

  // The fixed cost of a failed probe: reading 64 KiB and showing the message.
  HANDLE small = WriteAndOpen(folder + "\\small.vxl", LongChunkFile(64 * 1024));
  const double messageCost = Fastest(repeats, [&] {
    VXLGProbeResult result{};
    try {
      ProbeVXLGFile(reinterpret_cast<std::intptr_t>(small), &result);
    } catch (const CException&) {
    }
  });
  CloseHandle(small);

  std::printf("\n%-28s %9s %11s %11s %12s %12s %8s\n", "file", "MiB", "probe ms", "read ms", "probe ms/MiB",
              "read ms/MiB", "ratio");
  int n = 0;
  for (const Sample& s : samples) {
    if (s.name.find(filter) == std::string::npos) continue;
    HANDLE file = WriteAndOpen(folder + "\\file" + std::to_string(n++) + ".vxl", s.bytes);
    const auto fork = reinterpret_cast<std::intptr_t>(file);
    bool complete = false;
    const double probe = Fastest(repeats, [&] {
      VXLGProbeResult result{};
      try {
        ProbeVXLGFile(fork, &result);
      } catch (const CException&) {
      }
      complete = result.headerComplete != 0;
    });
    const double read = Fastest(repeats, [&] {
      ov::format::MemoryBlock* block = nullptr;
      void* data = nullptr;
      std::int32_t length = 0;
      ReadWholeDataFork(fork, &block, &data, &length);
      FreeMemoryBlock(block);
    });
    CloseHandle(file);
    const double mib = double(s.bytes.size()) / double(kMiB);
    std::printf("%-28s %9.2f %11.2f %11.2f %12.3f %12.3f %7.2fx%s\n", s.name.c_str(), mib, probe * 1e3, read * 1e3,
                probe * 1e3 / mib, read * 1e3 / mib, probe / read, complete ? "" : "  (fails: header never ends)");
  }
  std::printf("\nfixed cost of a failed probe (64 KiB read, message shown and answered): %.2f ms\n",
              messageCost * 1e3);
  std::printf("dialogs answered: %zu\n", robot.seen().size());
  SetCurrentRecord(kFormatReadStart, nullptr);
  return 0;
}
