// A console that crashes, for the crash handler's test.
//   console_crash_helper crash      takes the single-user lock, installs the
//                                   crash handlers (with this program as the
//                                   report program) and writes through a
//                                   null pointer
//   console_crash_helper -errorreport FILE
//                                   the report child: notes its arguments in
//                                   <prefix>/report_child.txt
#include <cstdio>
#include <fstream>
#include <string>

#include "console/app/crash_handler.h"
#include "console/app/single_user_lock.h"
#include "core/engine/engine_status.h"
#include "platform/fs/prefix.h"
#include "platform/process/spawn.h"
#include "platform/res/resource_bundle.h"
#include "resources/console_resources.h"

namespace {

// The fault itself is the point: in sanitizer builds the null check must
// not end the program before the processor does.
[[gnu::noinline]] __attribute__((no_sanitize("null"))) void WriteThroughNull(int* target) {
  *static_cast<int volatile*>(target) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kErrorReportSwitch) {
    std::ofstream(platform::PrefixRoot() / "report_child.txt") << argv[1] << " " << argv[2] << "\n";
    return 0;
  }
  if (argc != 2 || std::string(argv[1]) != "crash") return 2;
  platform::res::InstallResources(ConsoleResourceBundle());
  platform::File lock;
  if (!AcquireSingleUserLock(&lock)) return 3;
  SetDriverVersionText("3.0.7");
  SetAgentVersionText("1.0.1");
  if (!InstallCrashHandlers(platform::CurrentProgramPath().string())) return 4;
  WriteThroughNull(nullptr);
  return 5;
}
