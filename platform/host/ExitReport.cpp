#include "platform/host/ExitReport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/imagefile/OutputFile.h"

namespace ov::host {

namespace {

void Report(const std::string& line) {
  const char* path = std::getenv("OVHOST_REPORT");
  if (path == nullptr || *path == '\0') return;
  if (std::FILE* report = std::fopen(path, "a")) {
    std::fprintf(report, "%s\n", line.c_str());
    std::fclose(report);
  }
}

}  // namespace

void ReportTemporaries() {
  ov::SetTemporaryNotice([](const std::string& temporary) { Report("temporary " + temporary); });
}

void ReportExitStatus(int status) { Report("status " + std::to_string(status)); }

}  // namespace ov::host
