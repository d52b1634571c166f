// rlxsetup: the install-time configurator. The installer runs it with one
// word: -install, -uninstall or -rollback. It always ends with exit code 0.
#include <cstdio>
#include <string>

#include "core/config/app_rule.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_queue.h"
#include "setup/hash_file.h"
#include "setup/services.h"
#include "setup/setup_app.h"
#include "setup/setup_resources.h"

int main(int argc, char** argv) {
  platform::res::InstallResources(SetupResourceBundle());
  const SetupMode mode = ParseSetupMode(CommandLineTail(argc, argv));
  if (mode == SetupMode::kNone) return 0;
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlxsetup: %s\n", error.c_str());
    return 0;
  }
  // An uninstall without a display still removes the installation; its
  // question then keeps the configuration.
  const bool ui = platform::ui::InitUi();
  if (!ui && mode == SetupMode::kInstall) {
    std::fprintf(stderr, "rlxsetup: cannot open a display\n");
    return 0;
  }
  // The agent does not run yet: the rules' digests are computed here.
  SetFileDigestProvider(HashRuleFiles);
  RunSetup(mode, SetupProgramFolder());
  if (ui) platform::ui::ShutdownUi();
  return 0;
}
