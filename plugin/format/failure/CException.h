// The format plug-in's exception: thrown by every failing step after the failure has been
// reported to the user, and turned into the host's result word by the entry point.
#pragma once

#include <cstdint>
#include <exception>

namespace ov::format {

class CException : public std::exception {
 public:
  // unit: the source unit of the throw site (a string literal); line: its line.
  CException(std::int16_t code, const char* unit, std::int32_t line) noexcept
      : code_(code), unit_(unit), line_(line) {}
  CException(const CException&) noexcept = default;

  const char* what() const noexcept override { return "CException"; }
  virtual const char* GetFile() const noexcept { return unit_; }
  virtual std::int32_t GetLine() const noexcept { return line_; }
  std::int16_t Code() const noexcept { return code_; }

 private:
  std::int16_t code_;
  const char* unit_;
  std::int32_t line_;
};

// The host's result word for a failure that has been reported: the code negated, so it is
// positive. A positive code (a host procedure's own) is already positive, and the one
// negative value without a positive twin maps to the largest.
constexpr std::int16_t ReportedResult(std::int16_t code) {
  if (code >= 0) return code;
  return code == INT16_MIN ? std::int16_t(INT16_MAX) : std::int16_t(-code);
}

}  // namespace ov::format
