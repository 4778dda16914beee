#include "platform/host/ExitReport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/imagefile/OutputFile.h"

namespace ov::host {

namespace {

// The report's name goes by the wide calls: a TMPDIR outside the system code page would
// otherwise lose every record.
void Report(const std::string& records) {
  const wchar_t* path = _wgetenv(L"OVHOST_REPORT");
  if (path == nullptr || *path == L'\0') return;
  if (std::FILE* report = _wfopen(path, L"ab")) {
    std::fwrite(records.data(), 1, records.size(), report);
    std::fclose(report);
  }
}

std::string Record(const std::string& text) { return text + '\0'; }

}  // namespace

void ReportTemporaries() {
  ov::SetTemporaryNotice([](const std::string& temporary, const std::string& path) {
    Report(Record("output " + path) + Record("temporary " + temporary));
  });
}

void ReportExitStatus(int status) { Report(Record("status " + std::to_string(status))); }

}  // namespace ov::host
