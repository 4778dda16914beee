/*
 * Appends NUL-ended records to the file OVHOST_REPORT names, opening and closing the file for each
 * append, and reads name folders from the file OVHOST_NAMES names. ReportTemporaries hooks the
 * temporary-file notice so that records are written as outputs are made; ReportPlaced and
 * ReportExitStatus each add one record. When OVHOST_REPORT is unset or empty, every report call
 * does nothing.
 */
#include "platform/host/ExitReport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/CommandLine.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"

namespace ov::host {

namespace {

// The files' names go by the wide calls: a folder outside the system code page would
// otherwise lose them.
void Report(const std::string& records) {
  const wchar_t* path = _wgetenv(L"OVHOST_REPORT");
  if (path == nullptr || *path == L'\0') return;
  // Opening with "ab" keeps earlier records; a failed open drops the record silently.
  if (std::FILE* report = _wfopen(path, L"ab")) {
    std::fwrite(records.data(), 1, records.size(), report);
    std::fclose(report);
  }
}

std::string Record(const std::string& text) { return text + '\0'; }

}  // namespace

void ReportTemporaries() {
  ov::SetTemporaryNotice([](const std::string& temporary, const std::string& path, bool made) {
    // A made temporary writes both of its records in one append.
    if (made)
      Report(Record("output " + ov::SystemFullName(path)) + Record("temporary " + ov::SystemFullName(temporary)));
    else
      Report(Record("untaken " + ov::SystemFullName(temporary)));
  });
}

void ReportPlaced(const std::string& name) { Report(Record("placed " + name)); }

void ReportExitStatus(int status) { Report(Record("status " + std::to_string(status))); }

bool TakeNameFolders(std::string* error) {
  const wchar_t* path = _wgetenv(L"OVHOST_NAMES");
  // An unset variable means there are no folders to take, which is not a failure.
  if (path == nullptr || *path == L'\0') return true;
  std::string bytes;
  std::FILE* file = _wfopen(path, L"rb");
  if (file != nullptr) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
  }
  ov::NameFolders folders;
  // A file that cannot be opened and one that does not parse give the same error.
  if (file == nullptr || !ov::ParseNameFolders(bytes, &folders)) {
    *error = "the names' folders (OVHOST_NAMES, " + Utf8Text(path) + ") cannot be read";
    return false;
  }
  // The folders are installed only after the whole file has parsed.
  ov::SetNameFolders(std::move(folders));
  return true;
}

}  // namespace ov::host
