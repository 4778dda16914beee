// How the plug-in fails: every failing step first reports to the user, then throws a
// CException with the code, its source unit and its line. Windows only.
#pragma once

#include <cstdint>
#include <string>

namespace ov::format {

// Shows the message for the code (nothing for a cancel, apart from the note after a long
// read) and returns true. Never throws.
bool ReportFailure(std::int16_t code) noexcept;
// Shows a composed text in the message dialog (or its fallback box).
void ShowErrorText(const std::string& text) noexcept;

// Reports the code, then throws it.
[[noreturn]] void Fail(std::int16_t code, const char* unit, std::int32_t line);
// Throws the code without a message: for failures the user has already been told about.
[[noreturn]] void FailSilently(std::int16_t code, const char* unit, std::int32_t line);

// The read-continue flag: set with the current time when a read continue begins, cleared at
// the start of every entry call.
void BeginReadContinue() noexcept;
void ClearReadContinue() noexcept;

// The system time in 100-nanosecond units, as the cancel note measures it.
std::int64_t SystemTimeNow() noexcept;

}  // namespace ov::format
