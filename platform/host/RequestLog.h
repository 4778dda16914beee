// The stand-in host's log of every request a plug-in makes and every call the host makes,
// one line each, kept for tests and optionally echoed to a stream.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ov::host {

class RequestLog {
 public:
  void Add(const std::string& line);
  void Addf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const std::vector<std::string>& lines() const { return lines_; }
  void Clear() { lines_.clear(); }
  // Lines that begin with prefix.
  std::vector<std::string> Starting(const std::string& prefix) const;
  void EchoTo(std::FILE* stream) { echo_ = stream; }

 private:
  std::vector<std::string> lines_;
  std::FILE* echo_ = nullptr;
};

}  // namespace ov::host
