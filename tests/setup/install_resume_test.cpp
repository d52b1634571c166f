// An install that ends part-way, run again, leaves the machine exactly as
// one uninterrupted install does; a completed install's configuration, as
// the user changed it, survives a second install. Each run's result is the
// whole HKEY_LOCAL_MACHINE in rlxreg's export text.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/app_rule.h"
#include "core/config/config_keys.h"
#include "core/config/net_rules_store.h"
#include "core/util/registry_values.h"
#include "platform/net/net_tables.h"
#include "platform/registry/hive.h"
#include "platform/registry/rlxreg/reg_file.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "setup/default_config.h"
#include "setup/hash_file.h"
#include "setup/install_steps.h"
#include "setup/setup_app.h"
#include "tests/support/temp_prefix.h"

namespace {

constexpr char kProgramFolder[] = "C:\\Program Files\\Norvane\\";

// A machine with a local network and a dial-up adapter (two zones and a
// default zone), a browser under Program Files and svchost.exe in the
// system folder (preset rules, some of them within the system rules).
class InstallMachine {
 public:
  InstallMachine() {
    platform::NetAdapter lan;
    lan.index = 2;
    lan.name = lan.description = "eth0";
    lan.type = platform::kAdapterTypeEthernet;
    lan.address = 0xC0A8010A;
    lan.mask = 0xFFFFFF00;
    net_.AddAdapter(lan);
    platform::NetAdapter dial_up;
    dial_up.index = 3;
    dial_up.name = dial_up.description = "ppp0";
    dial_up.type = platform::kAdapterTypePpp;
    dial_up.address = 0x52010203;
    dial_up.mask = 0xFFFFFFFF;
    net_.AddAdapter(dial_up);
  }

  // Places the programs that the install finds into the current prefix.
  static void PlacePrograms(const rlx_test::ScopedTempPrefix& prefix) {
    const std::filesystem::path ie = prefix.drive_c() / "Program Files" / "Internet Explorer";
    std::filesystem::create_directories(ie);
    std::ofstream(ie / "iexplore.exe") << "browser";
    std::ofstream(prefix.drive_c() / "Windows" / "System32" / "svchost.exe") << "service host";
  }

 private:
  platform::FakeNetTables net_;
  platform::ScopedNetTables scoped_net_{net_};
};

// The whole HKEY_LOCAL_MACHINE of the current prefix as rlxreg exports it.
std::string ExportLocalMachine() {
  platform::RegKey root;
  std::string text;
  EXPECT_EQ(platform::kSuccess,
            platform::RegKey::Open(platform::RegRoot::kLocalMachine, "", platform::kKeyRead, &root));
  EXPECT_EQ(platform::kSuccess, rlxreg::WriteRegFile(root, platform::RegRoot::kLocalMachine, "", &text));
  return text;
}

// "" when the exports are equal, else the first line where they part.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream want(expected);
  std::istringstream got(actual);
  std::string want_line;
  std::string got_line;
  for (int line = 1;; ++line) {
    const bool more_wanted = static_cast<bool>(std::getline(want, want_line));
    const bool more_got = static_cast<bool>(std::getline(got, got_line));
    if (!more_wanted && !more_got) return "";
    if (more_wanted != more_got || want_line != got_line)
      return "line " + std::to_string(line) + ": expected \"" + (more_wanted ? want_line : "<end>") +
             "\", got \"" + (more_got ? got_line : "<end>") + "\"";
  }
}

void SetDword(const std::string& path, const char* name, std::uint32_t value) {
  platform::RegKey key;
  ASSERT_EQ(platform::kSuccess,
            platform::RegKey::Open(platform::RegRoot::kLocalMachine, path, platform::kKeyWrite, &key));
  ASSERT_EQ(platform::kSuccess, WriteRegDword(key, name, value));
}

// What a user changes after an install: settings of both keys and of the
// address list, and a network rule less; all of them values that the
// defaults would write over.
void ChangeTheConfiguration() {
  SetDword(kAppCtrlKey, "MaxNum", 7);
  SetDword(kAppCtrlKey, "TcpIn", 0);
  SetDword(kNetCtrlKey, "ThSyn", 99);
  SetDword(kAppCtrlKey + "\\Addrs", "Limit", 1);
  std::vector<CNetRule> rules;
  ASSERT_TRUE(ReadNetRules(&rules));
  ASSERT_EQ(2u, rules.size());
  rules.erase(rules.begin());
  ASSERT_TRUE(RewriteNetRules(rules, 2));
}

class InstallResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::InitUi());
    platform::ui::headless::Reset();
    SetFileDigestProvider(HashRuleFiles);
  }
  void TearDown() override {
    SetInstallStepHookForTesting({});
    SetFileDigestProvider(nullptr);
    platform::ui::ShutdownUi();
    platform::ui::headless::Reset();
  }

  // An install that ends after `last` (a whole one without it); the steps
  // it ran, in order.
  static std::vector<InstallStep> Install(std::optional<InstallStep> last = std::nullopt) {
    std::vector<InstallStep> ran;
    SetInstallStepHookForTesting([&](InstallStep step) {
      ran.push_back(step);
      return step != last;
    });
    RunSetup(SetupMode::kInstall, kProgramFolder);
    SetInstallStepHookForTesting({});
    return ran;
  }

  InstallMachine machine_;
};

TEST_F(InstallResumeTest, AnInstallEndedAfterAnyStepAndRunAgainEndsAsOneInstall) {
  std::string one_install;
  {
    rlx_test::ScopedTempPrefix prefix;
    InstallMachine::PlacePrograms(prefix);
    ASSERT_EQ(static_cast<std::size_t>(kInstallStepCount), Install().size());
    one_install = ExportLocalMachine();
    EXPECT_TRUE(IsInstallComplete());
  }
  for (int last = 0; last < kInstallStepCount; ++last) {
    SCOPED_TRACE("ended after step " + std::to_string(last));
    rlx_test::ScopedTempPrefix prefix;
    InstallMachine::PlacePrograms(prefix);
    const std::vector<InstallStep> ran = Install(static_cast<InstallStep>(last));
    ASSERT_EQ(static_cast<std::size_t>(last + 1), ran.size());
    EXPECT_EQ(last == kInstallStepCount - 1, IsInstallComplete());
    Install();
    EXPECT_EQ("", FirstDifference(one_install, ExportLocalMachine()));
  }
}

// A second install, whole or ended after any step and run again, over a
// configuration that an install completed and the user then changed:
// nothing changes.
TEST_F(InstallResumeTest, TheUsersConfigurationSurvivesASecondInstall) {
  for (int last = 0; last <= kInstallStepCount; ++last) {
    SCOPED_TRACE(last == kInstallStepCount ? "a whole second install"
                                           : "second install ended after step " + std::to_string(last));
    rlx_test::ScopedTempPrefix prefix;
    InstallMachine::PlacePrograms(prefix);
    Install();
    ChangeTheConfiguration();
    const std::string changed = ExportLocalMachine();
    if (last < kInstallStepCount) Install(static_cast<InstallStep>(last));
    Install();
    EXPECT_EQ("", FirstDifference(changed, ExportLocalMachine()));
  }
}

// Killed in a child process right after each registry commit in turn: the
// commit is the unit a real kill can leave behind, so this covers every
// state an interrupted install can leave. Each is then installed again in
// another child and held against one uninterrupted install.
class InstallKillTest : public ::testing::Test {
 protected:
  // Runs `rlxsetup -install` in a child process that SIGKILLs itself right
  // after its `kill_after`-th registry commit (never with 0). True when the
  // install ran to its end.
  static bool InstallInChild(int kill_after) {
    const pid_t pid = fork();
    if (pid == 0) {
      commits_left_ = kill_after;
      if (kill_after > 0) platform::Hive::SetCommitHookForTesting(KillWhenCounted);
      if (!platform::ui::InitUi()) _exit(2);
      SetFileDigestProvider(HashRuleFiles);
      RunSetup(SetupMode::kInstall, kProgramFolder);
      _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  InstallMachine machine_;

 private:
  static void KillWhenCounted() {
    if (--commits_left_ == 0) kill(getpid(), SIGKILL);
  }
  static inline int commits_left_ = 0;
};

TEST_F(InstallKillTest, AnInstallKilledAfterAnyCommitAndRunAgainEndsAsOneInstall) {
  std::string one_install;
  {
    rlx_test::ScopedTempPrefix prefix;
    InstallMachine::PlacePrograms(prefix);
    ASSERT_TRUE(InstallInChild(0));
    one_install = ExportLocalMachine();
    ASSERT_NE(std::string::npos, one_install.find(kInstallCompleteValue));
  }
  std::vector<std::string> differences;
  int kills = 0;
  // Bounded: an install commits a few dozen times.
  for (int commit = 1; commit < 1000; ++commit) {
    rlx_test::ScopedTempPrefix prefix;
    InstallMachine::PlacePrograms(prefix);
    if (InstallInChild(commit)) break;  // the install commits fewer times: every point was tried
    ++kills;
    ASSERT_TRUE(InstallInChild(0));
    const std::string difference = FirstDifference(one_install, ExportLocalMachine());
    if (!difference.empty())
      differences.push_back("killed after commit " + std::to_string(commit) + ", " + difference);
  }
  EXPECT_GT(kills, kInstallStepCount);
  EXPECT_EQ(std::vector<std::string>{}, differences);
}

}  // namespace
