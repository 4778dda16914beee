// The one guard around every window and dialog procedure of the plug-in: an exception must
// never unwind through the system's message dispatch. A failure that has not been reported
// yet is reported as the entry point would report it; the message then gets a failure
// answer (creation refused, a paint validated so it does not come back, a dialog that fails
// to initialise ended with kDialogFailed), and the failure is kept for whoever ran the
// dialog to raise once it has returned. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "plugin/format/failure/CException.h"

namespace ov::format {

// What a modal dialog of the plug-in answers when its initialisation failed.
constexpr INT_PTR kDialogFailed = -1;

using ProcedureBody = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs a window procedure's body inside the guard.
LRESULT GuardWindowProcedure(ProcedureBody body, HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Runs a dialog procedure's body inside the guard.
INT_PTR GuardDialogProcedure(ProcedureBody body, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// The failure the guard caught last, as a reported CException, and forgets it; null when
// none was caught since the last call.
std::unique_ptr<CException> TakeProcedureFailure() noexcept;

namespace procedure_guard_control {
// Test hooks: the next time a guarded procedure receives the message, the guard throws one
// of these instead of running the body.
enum class Failure { kReported, kOutOfMemory, kUnexpected };
void FailNextMessage(UINT message, Failure failure) noexcept;
void Disarm() noexcept;
bool Fired() noexcept;
}  // namespace procedure_guard_control

}  // namespace ov::format
