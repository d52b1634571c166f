// The configurator's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/registry_values.h"
#include "platform/registry/reg_key.h"
#include "setup/setup_command.h"
#include "setup/setup_mode.h"
#include "tests/support/full_disk_vfs.h"
#include "tests/support/temp_prefix.h"

namespace {

TEST(SetupModeTest, TheWholeTailMustMatchWithCase) {
  struct Case {
    std::vector<const char*> argv;
    const char* verb;  // null: no word
    SetupMode mode;
  };
  const Case cases[] = {
      {{"rlxsetup", "-install"}, "-install", SetupMode::kInstall},
      {{"rlxsetup", "-uninstall"}, "-uninstall", SetupMode::kUninstall},
      {{"rlxsetup", "-rollback"}, "-rollback", SetupMode::kRollback},
      {{"rlxsetup", "--help"}, "--help", SetupMode::kNone},
      {{"rlxsetup"}, nullptr, SetupMode::kNone},
      {{"rlxsetup", "-Install"}, nullptr, SetupMode::kNone},
      {{"rlxsetup", "-install", "now"}, nullptr, SetupMode::kNone},
      {{"rlxsetup", "install"}, nullptr, SetupMode::kNone},
      {{"rlxsetup", "-install "}, nullptr, SetupMode::kNone},
  };
  for (const Case& c : cases) {
    const std::string tail = CommandLineTail(static_cast<int>(c.argv.size()), c.argv.data());
    const SetupVerb* verb = FindSetupVerb(tail);
    if (c.verb == nullptr) {
      EXPECT_EQ(verb, nullptr) << tail;
      continue;
    }
    ASSERT_NE(verb, nullptr) << tail;
    EXPECT_EQ(verb->verb, c.verb);
    EXPECT_EQ(verb->mode, c.mode) << tail;
  }
}

// The text with every run of blanks and line breaks made one blank, so a
// wrapped line reads as it was written.
std::string Unwrapped(const std::string& text) {
  std::string flat;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && !flat.empty() && flat.back() == ' ') continue;
    flat += blank ? ' ' : c;
  }
  return flat;
}

// The usage text lists every word with its description and every exit
// status, within 79 columns.
TEST(SetupModeTest, UsageNamesEveryWordAndExitStatus) {
  const std::string usage = SetupUsage();
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  for (const SetupVerb& verb : SetupVerbs()) {
    EXPECT_NE(usage.find("  " + std::string(verb.verb) + " "), std::string::npos) << verb.verb;
    EXPECT_NE(Unwrapped(usage).find(verb.usage), std::string::npos) << verb.verb;
  }
  for (int status : {kSetupExitOk, kSetupExitFailed, kSetupExitUsage})
    EXPECT_NE(usage.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
}

// The steps carry on past a registry write that fails (here on a full
// disk), but the run then ends with 1 and the reason, not as a success.
TEST(SetupCommandTest, RegistryFailureDuringTheRunEndsItWithTheReason) {
  rlx_test::ScopedFullDiskVfs disk;
  rlx_test::ScopedTempPrefix prefix;
  // An installed configuration for the rollback to remove.
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Create(platform::RegRoot::kLocalMachine, std::string(kProductKey) + "\\AppCtrl",
                                     platform::kKeyAllAccess, nullptr, &key, nullptr),
            platform::kSuccess);

  disk.SetFull(true);
  const char* argv[] = {"rlxsetup", "-rollback"};
  testing::internal::CaptureStderr();
  const int exit_code = RunSetupCommand(2, argv);
  const std::string err = testing::internal::GetCapturedStderr();
  disk.SetFull(false);
  EXPECT_EQ(exit_code, kSetupExitFailed);
  EXPECT_NE(err.find("rlxsetup: -rollback is incomplete: the registry failed: "
                     "There is not enough space on the disk.\n"),
            std::string::npos)
      << err;
  platform::RegKey still;
  EXPECT_EQ(platform::RegKey::Open(platform::RegRoot::kLocalMachine, kProductKey, platform::kKeyRead, &still),
            platform::kSuccess)
      << "nothing was removed";
}

}  // namespace
