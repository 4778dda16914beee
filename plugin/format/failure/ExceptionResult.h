// What the entry point does with an exception that reaches it: the host's result word, and
// the code to report first when the failure has not been reported yet.
#pragma once

#include <cstdint>
#include <exception>

namespace ov::format {

struct ExceptionOutcome {
  std::int16_t result;  // for the host's result word: positive, already reported
  std::int16_t report;  // the code to report before returning; 0 when already reported
};

// A CException was reported where it was thrown; the standard library's out-of-memory and
// bad-exception exceptions and everything else are reported here as -108, -8502 and -8501.
ExceptionOutcome OutcomeOf(std::exception_ptr exception);

}  // namespace ov::format
