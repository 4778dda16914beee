/*
 * Fail first shows the text for a code through ReportFailure, then throws a CException, which the
 * entry point turns into the result word. A file-scope clock, started when a read continue begins
 * and cleared at every entry call, decides whether a cancel gets its note.
 */
#include "plugin/format/failure/FailureReport.h"

#include <windows.h>

#include <new>

#include "OvHomePage.h"
#include "plugin/format/entry/BuildIdentity.h"
#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/failure/CException.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureText.h"
#include "plugin/format/failure/MessageDialog.h"

namespace ov::format {

namespace {

ReadContinueClock g_readContinue;

}  // namespace

std::int64_t SystemTimeNow() noexcept {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // FILETIME splits the 100-nanosecond count into two 32-bit halves; joining them gives one number
  // that TakeCancelNote can subtract.
  return std::int64_t((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

void BeginReadContinue() noexcept { g_readContinue.Start(SystemTimeNow()); }

void ClearReadContinue() noexcept { g_readContinue.Clear(); }

void ShowErrorText(const std::string& text) noexcept { ShowMessageDialog(text.c_str()); }

bool ReportFailure(std::int16_t code) noexcept {
  try {
    // Before the own module is known, the library dialog cannot be used, so the installation
    // failure goes to plain boxes instead.
    if (code == kInstallation && OwnModule() == nullptr) {
      ShowInstallationFailure();
    } else if (code != kUserCancel) {
      ShowErrorText(FailureText(code, OwnFileName()));
    } else if (g_readContinue.TakeCancelNote(SystemTimeNow())) {
      ShowErrorText(CancelNoteText(OV_HOME_PAGE_URL));
    }
  } catch (const std::bad_alloc&) {
    // Without memory for the text the user still learns that something failed.
    ShowMessageDialog("Orvanta Message:\n\nFailed because there is not enough RAM available.");
  }
  return true;
}

void Fail(std::int16_t code, const char* unit, std::int32_t line) {
  ReportFailure(code);
  throw CException(code, unit, line);
}

void FailSilently(std::int16_t code, const char* unit, std::int32_t line) { throw CException(code, unit, line); }

}  // namespace ov::format
