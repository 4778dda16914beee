#include "plugin/format/dialogs/ProcedureGuard.h"

#include <exception>
#include <new>

#include "plugin/format/failure/ExceptionResult.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "Interface";

std::unique_ptr<CException> g_failure;
int g_reporting = 0;  // a report under way: a failure inside its own dialog is not reported again

struct Armed {
  bool on = false;
  bool fired = false;
  UINT message = 0;
  procedure_guard_control::Failure failure = procedure_guard_control::Failure::kReported;
} g_armed;

void ThrowIfArmed(UINT message) {
  if (!g_armed.on || g_armed.message != message) return;
  g_armed.on = false;
  g_armed.fired = true;
  switch (g_armed.failure) {
    case procedure_guard_control::Failure::kReported:
      throw CException(kBadParameter, kUnit, 1);
    case procedure_guard_control::Failure::kOutOfMemory:
      throw std::bad_alloc();
    case procedure_guard_control::Failure::kUnexpected:
      throw 1;
  }
}

// Reports what has not been reported, keeps the failure and makes the message harmless.
void Caught(HWND window, UINT message) noexcept {
  // A paint left invalid would come straight back and fail again.
  if (message == WM_PAINT) ValidateRect(window, nullptr);
  const std::exception_ptr exception = std::current_exception();
  const ExceptionOutcome outcome = OutcomeOf(exception);
  std::int16_t code = outcome.report;
  const char* unit = kUnit;
  std::int32_t line = 0;
  try {
    std::rethrow_exception(exception);
  } catch (const CException& e) {
    code = e.Code();
    unit = e.GetFile();
    line = e.GetLine();
  } catch (...) {
  }
  if (outcome.report != 0 && g_reporting == 0) {
    ++g_reporting;
    ReportFailure(outcome.report);
    --g_reporting;
  }
  g_failure.reset(new (std::nothrow) CException(code, unit, line));
}

}  // namespace

LRESULT GuardWindowProcedure(ProcedureBody body, HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    ThrowIfArmed(message);
    return body(window, message, wParam, lParam);
  } catch (...) {
    Caught(window, message);
    return message == WM_CREATE ? -1 : 0;  // a window that cannot be made is not made
  }
}

INT_PTR GuardDialogProcedure(ProcedureBody body, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    ThrowIfArmed(message);
    return body(dialog, message, wParam, lParam);
  } catch (...) {
    Caught(dialog, message);
    // A half-made dialog may lack the buttons that end it.
    if (message == WM_INITDIALOG) EndDialog(dialog, kDialogFailed);
    return FALSE;
  }
}

std::unique_ptr<CException> TakeProcedureFailure() noexcept { return std::move(g_failure); }

namespace procedure_guard_control {

void FailNextMessage(UINT message, Failure failure) noexcept {
  g_armed.on = true;
  g_armed.fired = false;
  g_armed.message = message;
  g_armed.failure = failure;
}
void Disarm() noexcept { g_armed.on = false; }
bool Fired() noexcept { return g_armed.fired; }

}  // namespace procedure_guard_control

}  // namespace ov::format
