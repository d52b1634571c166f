// The rlxsetup program asked to end from outside: an uninstall stopped by
// SIGTERM while its question is on the screen (a kill, the end of the
// session) ends by itself between its steps, keeps the configuration the
// question was about and says that its work was not done.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/config/config_keys.h"
#include "platform/base/clock.h"
#include "platform/registry/reg_key.h"
#include "setup/default_config.h"
#include "setup/services.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

extern char** environ;

namespace {

bool KeyExists(const std::string& path) {
  platform::RegKey key;
  return platform::RegKey::Open(platform::RegRoot::kLocalMachine, path, platform::kKeyRead, &key) ==
         platform::kSuccess;
}

TEST(SetupStopSignalTest, AStopSignalDuringTheUninstallQuestionEndsItWithTheConfigurationKept) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    if (rlx_test::InCi()) FAIL() << "no display in CI: the question needs Xvfb";
    GTEST_SKIP() << "no display: the uninstall asks nothing";
  }
  rlx_test::ScopedTempPrefix prefix;
  ASSERT_TRUE(RegisterAgentService("C:\\Program Files\\Norvane\\Vudizevi Zadozazo\\"));
  ASSERT_TRUE(WriteDefaultSettings());
  ASSERT_TRUE(KeyExists(kAgentServiceKey));

  setenv("RLX_PREFIX", prefix.root().c_str(), 1);
  std::string program = RLXSETUP_PROGRAM;
  std::string word = "-uninstall";
  char* argv[] = {program.data(), word.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  unsetenv("RLX_PREFIX");
  ASSERT_EQ(spawned, 0);
  // The services are removed just before the question. Readiness, not
  // timing: the signal may come before the question is up or while it is.
  for (int i = 0; i < 3000 && KeyExists(kAgentServiceKey); ++i) platform::SystemClock().Sleep(10);
  EXPECT_FALSE(KeyExists(kAgentServiceKey));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(rlx_test::WaitForChild(pid, 30000, &status)) << "rlxsetup did not end after SIGTERM";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(1, WEXITSTATUS(status)) << "a stopped run does not report success";
  EXPECT_TRUE(KeyExists(kAppCtrlKey)) << "an unanswered question keeps the configuration";
}

}  // namespace
