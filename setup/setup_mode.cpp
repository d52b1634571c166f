#include "setup/setup_mode.h"

SetupMode ParseSetupMode(std::string_view tail) {
  if (tail == "-install") return SetupMode::kInstall;
  if (tail == "-uninstall") return SetupMode::kUninstall;
  if (tail == "-rollback") return SetupMode::kRollback;
  return SetupMode::kNone;
}

std::string CommandLineTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}
