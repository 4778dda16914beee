/*
 * Turns the exception that reached the entry point into the host's result word by rethrowing it
 * and matching its type. Only a CException counts as already reported; any other kind also returns
 * its code to report.
 */
#include "plugin/format/failure/ExceptionResult.h"

#include <new>

#include "plugin/format/failure/CException.h"
#include "plugin/format/failure/FailureCodes.h"

namespace ov::format {

namespace {

ExceptionOutcome Unreported(std::int16_t code) { return {ReportedResult(code), code}; }

}  // namespace

ExceptionOutcome OutcomeOf(std::exception_ptr exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const CException& e) {
    return {ReportedResult(e.Code()), 0};
  } catch (const std::bad_alloc&) {
    return Unreported(kOutOfMemory);
  } catch (const std::bad_exception&) {
    return Unreported(kBadException);
  } catch (...) {
    return Unreported(kUnexpectedException);
  }
}

}  // namespace ov::format
