/*
 * Keeps every log line in memory in order and echoes each one when a stream is set. Addf formats
 * into a fixed buffer and passes the result to Add. Starting filters the kept lines by prefix.
 */
#include "platform/host/RequestLog.h"

#include <cstdarg>

namespace ov::host {

void RequestLog::Add(const std::string& line) {
  lines_.push_back(line);
  if (echo_ != nullptr) {
    std::fprintf(echo_, "%s\n", line.c_str());
    // Flushes so each line reaches the stream even if the process stops soon after.
    std::fflush(echo_);
  }
}

void RequestLog::Addf(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Lines longer than 1023 characters are truncated.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Add(buffer);
}

std::vector<std::string> RequestLog::Starting(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& line : lines_)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

}  // namespace ov::host
