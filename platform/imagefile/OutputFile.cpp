#include "platform/imagefile/OutputFile.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/imagefile/FileNames.h"

#ifdef _WIN32
#include <process.h>
#define OV_PROCESS_ID _getpid
#else
#include <unistd.h>
#define OV_PROCESS_ID getpid
#endif

namespace ov {

namespace {

TemporaryNotice& Notice() {
  static TemporaryNotice notice;
  return notice;
}

}  // namespace

void SetTemporaryNotice(TemporaryNotice notice) { Notice() = std::move(notice); }

std::string TemporaryBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // The clock's low bits keep two processes of one number (under two Wine servers) apart.
  const auto ticks = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char name[64];
  std::snprintf(name, sizeof name, "~ov%lx-%u-%04lx.tmp", static_cast<unsigned long>(OV_PROCESS_ID()), ++counter,
                ticks & 0xffffUL);
  const std::string temporary = folder + name;
  if (Notice()) Notice()(temporary, path);
  return temporary;
}

bool PutInPlace(const std::string& temporary, const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::rename(FilePath(temporary), FilePath(path), ec);
  if (!ec) return true;
  RemoveFile(temporary);
  if (error) *error = "cannot write " + path + ": it cannot be replaced (" + ec.message() + ")";
  return false;
}

}  // namespace ov
