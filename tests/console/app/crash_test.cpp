// A console that writes through a null pointer: the report in
// "exception.log", the report child started, and the single-user lock free
// for the next console.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "console/app/single_user_lock.h"
#include "resources/console_resources.h"
#include "tests/support/temp_prefix.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CrashTest, ANullPointerWriteIsReportedAndLeavesTheLockFree) {
  rlx_test::ScopedTempPrefix prefix;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("RLX_PREFIX", prefix.root().c_str(), 1);
    ::execl(RLX_CRASH_HELPER, RLX_CRASH_HELPER, "crash", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(SIGSEGV, WTERMSIG(status));

  const std::filesystem::path log =
      prefix.drive_c() / "Program Files" / "Norvane" / "Vudizevi Zadozazo" / "Logs" / "exception.log";
  const std::string report = ReadFile(log);
  EXPECT_EQ(0u, report.find("Sorry, an unknown error occured.\r\nType: Access Violation, Address: 0x0\r\nStack:\r\n"))
      << report;
  int stack_lines = 0;
  int found = 0;
  for (std::size_t at = 0; (at = report.find("\r\n     0x", at)) != std::string::npos; at += 2) {
    ++stack_lines;
    if (report.compare(at + 9, 3, "0\r\n") != 0) ++found;
  }
  EXPECT_EQ(10, stack_lines);
  EXPECT_GT(found, 0) << report;
  EXPECT_NE(std::string::npos, report.find("Registers:\r\n     RAX=0x"));
  // One version: the console's version table, which the About page shows.
  const std::string version = ConsoleResourceBundle().version.file_version_text;
  EXPECT_NE(std::string::npos,
            report.find("App Version: " + version + "\r\nDriver Version: 3.0.7\r\nService Version: 1.0.1\r\n"));

  // The report child was started with the report's path; it runs on its
  // own, so its note is awaited (bounded).
  const std::filesystem::path note = prefix.root() / "report_child.txt";
  for (int i = 0; i < 500 && ReadFile(note).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ("-errorreport " + log.string() + "\n", ReadFile(note));

  // The crashed console's lock is free although its file is still there.
  EXPECT_TRUE(std::filesystem::exists(log.parent_path() / "rlx.lock"));
  platform::File lock;
  EXPECT_TRUE(AcquireSingleUserLock(&lock));
}

}  // namespace
