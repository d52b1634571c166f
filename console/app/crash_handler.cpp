/*
 * Splits crash handling into a preparation that may allocate and a handler that works from what
 * was prepared. InstallCrashHandlers builds the report path, arguments and environment into one
 * heap object and then registers ReportCrash, which formats into static buffers, writes the file
 * and starts the report program. An exhausted heap takes a separate way, through the new-handler
 * to a message box and the end of the process.
 */
#include "console/app/crash_handler.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "console/app/crash_report.h"
#include "console/framework/product.h"
#include "core/engine/engine_status.h"
#include "core/util/logs_folder.h"
#include "platform/fs/path_map.h"
#include "platform/fs/prefix.h"
#include "platform/process/crash_signals.h"
#include "platform/process/spawn.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "resources/console_string_ids.h"

extern char** environ;

namespace {

// Everything the signal handler reads, made before any crash.
struct PreparedReport {
  std::string log_path;
  std::string app_version;
  std::vector<std::string> args;
  // Points into the strings of `args`, as `envp` does into `env`, so neither string vector may
  // change once these are filled.
  std::vector<const char*> argv;
  std::vector<std::string> env;
  std::vector<const char*> envp;
};

PreparedReport* g_prepared = nullptr;
// Static storage spares the handler both the heap and 8 KB of a stack that may be nearly used up.
char g_report[8192];
char g_driver_version[64];
char g_agent_version[64];

void ReportCrash(const platform::CrashInfo& info) {
  if (g_prepared == nullptr) return;
  // One size is passed for both version buffers, so they must stay equally long.
  CopyVersionTextsForCrash(g_driver_version, g_agent_version, sizeof g_driver_version);
  CrashVersions versions;
  versions.app = g_prepared->app_version.c_str();
  versions.driver = g_driver_version;
  versions.service = g_agent_version;
  const std::size_t length = FormatCrashReport(info, versions, g_report, sizeof g_report);
  // The report program is given this file to show, so it is started only when the write succeeded.
  if (platform::SignalSafeWriteFile(g_prepared->log_path.c_str(), g_report, length)) {
    platform::SignalSafeSpawn(g_prepared->argv.data(), g_prepared->envp.data());
  }
}

void NewHandler() { OnOutOfMemory(); }

}  // namespace

bool InstallCrashHandlers(const std::string& report_program) {
  std::set_new_handler(NewHandler);
  auto prepared = std::make_unique<PreparedReport>();
  prepared->log_path = platform::HostPathOf(GetLogsFolder() + "exception.log").string();
  prepared->app_version = platform::res::ProgramVersion().file_version_text;
  const std::string program =
      report_program.empty() ? platform::CurrentProgramPath().string() : report_program;
  prepared->args = {program, kErrorReportSwitch, prepared->log_path};
  // The pointers are taken only after the last string is in: a growing vector moves its strings,
  // and short ones may hold their characters inside the string object itself.
  for (const std::string& arg : prepared->args) prepared->argv.push_back(arg.c_str());
  prepared->argv.push_back(nullptr);
  // The child works in this console's prefix, also when a test chose it
  // without the environment.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // An inherited entry is dropped so that the child sees exactly one RLX_PREFIX, the one added
    // below.
    if (std::string_view(*entry).starts_with("RLX_PREFIX=")) continue;
    prepared->env.emplace_back(*entry);
  }
  prepared->env.push_back("RLX_PREFIX=" + platform::PrefixRoot().string());
  for (const std::string& entry : prepared->env) prepared->envp.push_back(entry.c_str());
  prepared->envp.push_back(nullptr);
  // Kept for the process's life: the handler may run at any moment.
  delete g_prepared;
  g_prepared = prepared.release();
  // Registered last, because ReportCrash gives up without a report while g_prepared is null.
  return platform::InstallCrashSignals(ReportCrash);
}

void RestoreSeTranslator() { platform::RestoreCrashSignals(); }

std::string CrashReportPath() { return g_prepared != nullptr ? g_prepared->log_path : std::string(); }

void ShowOutOfMemory() {
  platform::ui::MessageBox(platform::ui::kNoWindow, platform::res::LoadString(kIdsConsoleOutOfMemory),
                           kProductCaption,
                           platform::ui::kMbOk | platform::ui::kMbIconError | platform::ui::kMbSystemModal);
  platform::ui::PostQuitMessage(0);
}

void OnOutOfMemory() {
  // No allocation can be trusted to succeed now: the box is best effort,
  // and the process ends without returning to the failed allocation.
  std::set_new_handler(nullptr);
  // With the new-handler removed, a failed allocation inside the box throws std::bad_alloc instead
  // of entering this function again.
  ShowOutOfMemory();
  // Returning would make operator new retry the same allocation; _Exit also skips destructors and
  // atexit functions, which might allocate.
  std::_Exit(3);
}
