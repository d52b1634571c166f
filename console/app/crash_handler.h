// The console's crash handlers. A fatal processor signal (a null pointer,
// a bus error, a division by zero, an illegal instruction, an abort)
// writes the crash report to "exception.log" in the Logs folder and starts
// a second copy of the console in report mode, which shows the report in
// the "Error Description" dialog; then the crashed console ends, without
// any shutdown step. An exhausted heap shows the console's out-of-memory
// text and ends the program.
#pragma once

#include <string>

// The switch that starts the console in report mode, followed by the host
// path of the report file.
inline constexpr char kErrorReportSwitch[] = "-errorreport";

// Installs the handlers for the calling (user-interface) thread and the
// new-handler. `report_program` is the host path of the program started in
// report mode (empty: this program). The report's paths, the console's
// version and the child's environment (with RLX_PREFIX naming the current
// prefix) are prepared here, since the handler may not allocate. False
// when the signal handlers cannot be installed.
bool InstallCrashHandlers(const std::string& report_program = {});

// Puts the previous signal handlers back (the new-handler stays).
void RestoreSeTranslator();

// The new-handler: shows the console's out-of-memory text, asks the loops
// to end and ends the process. Never returns.
[[noreturn]] void OnOutOfMemory();

// The part of OnOutOfMemory before the process ends: the system-modal
// error box with the console's own text, then the quit request.
void ShowOutOfMemory();

// The host path "exception.log" is written to (set by InstallCrashHandlers).
std::string CrashReportPath();
