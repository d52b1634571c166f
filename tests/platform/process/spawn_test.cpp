#include "platform/process/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The parent pid of a running process, or 0 when it cannot be read.
pid_t ParentOf(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

TEST(SpawnAndWaitTest, ReportsExitCodesAndSignalDeaths) {
  struct Case {
    const char* script;
    int exit_code;
  };
  for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"exit 255", 255},
                        Case{"kill -KILL $$", -SIGKILL}, Case{"kill -TERM $$", -SIGTERM}}) {
    int exit_code = 12345;
    EXPECT_EQ(SpawnAndWait({"/bin/sh", "-c", c.script}, &exit_code), kSuccess) << c.script;
    EXPECT_EQ(exit_code, c.exit_code) << c.script;
  }
}

TEST(SpawnAndWaitTest, ArgumentsArriveVerbatim) {
  rlx_test::ScopedTempDir dir;
  std::filesystem::path out = dir.path() / "argv";
  // Blanks, both quote kinds, a backslash, shell syntax and an empty
  // argument: a shell between us and the program would change each of them.
  std::vector<std::string> passed = {"two words", "it's", "say \"hi\"", "back\\slash", "$HOME;|*", ""};
  std::vector<std::string> args = {"/bin/sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string()};
  args.insert(args.end(), passed.begin(), passed.end());
  int exit_code = -1;
  ASSERT_EQ(SpawnAndWait(args, &exit_code), kSuccess);
  ASSERT_EQ(exit_code, 0);

  std::string expected;
  for (const std::string& arg : passed) expected += arg + "\n";
  EXPECT_EQ(ReadFile(out), expected);
}

TEST(SpawnTest, StartFailuresAreStatuses) {
  rlx_test::ScopedTempDir dir;
  std::filesystem::path not_executable = dir.path() / "data.txt";
  std::ofstream(not_executable) << "not a program\n";
  struct Case {
    std::vector<std::string> args;
    Status status;
  };
  const Case cases[] = {
      {{(dir.path() / "missing-program").string()}, kErrorFileNotFound},
      {{not_executable.string()}, kErrorAccessDenied},
      {{}, kErrorInvalidParameter},
      {{"/bin/true", std::string("a\0b", 3)}, kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    std::string label = c.args.empty() ? "(no args)" : c.args[0];
    int exit_code = 0;
    EXPECT_EQ(SpawnAndWait(c.args, &exit_code), c.status) << label;
    std::uint32_t pid = 0;
    EXPECT_EQ(Spawn(c.args, SpawnOptions{}, &pid), c.status) << label;
  }
}

TEST(SpawnTest, DescriptorsOfTheCallerAreNotInherited) {
  // Opened without O_CLOEXEC, as a library might do behind our back.
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  int high = fcntl(fd, F_DUPFD, 100);
  ASSERT_GE(high, 100);
  std::string check =
      "[ ! -e /proc/$$/fd/" + std::to_string(fd) + " ] && [ ! -e /proc/$$/fd/" + std::to_string(high) + " ]";
  int exit_code = -1;
  EXPECT_EQ(SpawnAndWait({"/bin/sh", "-c", check}, &exit_code), kSuccess);
  EXPECT_EQ(exit_code, 0);
  close(high);
  close(fd);
}

TEST(SpawnTest, DetachedProgramRunsAndIsNoChildOfOurs) {
  rlx_test::ScopedTempDir dir;
  std::uint32_t pid = 0;
  SpawnOptions options;
  options.working_directory = dir.path();
  ASSERT_EQ(Spawn({"/bin/sleep", "60"}, options, &pid), kSuccess);
  ASSERT_NE(pid, 0u);

  // Spawn returns after the exec, so the pid already runs the program, in
  // the folder asked for.
  std::error_code ec;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec),
            std::filesystem::canonical("/bin/sleep"));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec),
            std::filesystem::canonical(dir.path()));
  // Not our child, and the intermediate child is already reaped: there is
  // nothing this process would ever have to wait for.
  EXPECT_NE(ParentOf(pid), getpid());
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST(SpawnTest, MissingWorkingDirectoryFailsTheStart) {
  rlx_test::ScopedTempDir dir;
  SpawnOptions options;
  options.working_directory = dir.path() / "gone";
  EXPECT_EQ(Spawn({"/bin/true"}, options), kErrorFileNotFound);
}

TEST(ProcessIdTest, CurrentProcessIdIsOurs) {
  EXPECT_EQ(CurrentProcessId(), static_cast<std::uint32_t>(getpid()));
}

}  // namespace
}  // namespace platform
