// The configurator's command line.
#include "setup/setup_mode.h"

#include <gtest/gtest.h>

namespace {

TEST(SetupModeTest, TheWholeTailMustMatchWithCase) {
  struct Case {
    std::vector<const char*> argv;
    SetupMode mode;
  };
  const Case cases[] = {
      {{"rlxsetup", "-install"}, SetupMode::kInstall},
      {{"rlxsetup", "-uninstall"}, SetupMode::kUninstall},
      {{"rlxsetup", "-rollback"}, SetupMode::kRollback},
      {{"rlxsetup"}, SetupMode::kNone},
      {{"rlxsetup", "-Install"}, SetupMode::kNone},
      {{"rlxsetup", "-install", "now"}, SetupMode::kNone},
      {{"rlxsetup", "install"}, SetupMode::kNone},
  };
  for (const Case& c : cases) {
    const std::string tail = CommandLineTail(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(c.mode, ParseSetupMode(tail)) << tail;
  }
}

}  // namespace
