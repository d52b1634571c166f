// Starting programs from argument lists, and the text viewer's command.
#include "core/util/run_program.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_prefix.h"

namespace {

// With the last argument true the result is the program's exit status, so test(1) can report what
// it was handed.
TEST(RunProgramTest, ArgumentsArriveWholeAndNoShellReadsThem) {
  // test(1) compares its first and third argument: 0 when equal.
  const std::string odd = "a b \"c\" ';$(touch x)` *";
  // A shell would split this at the blanks, run the touch and expand the star; test(1) would then
  // not see two equal texts.
  EXPECT_EQ(RunProgram("test", {odd, "=", odd}, true), 0);
  EXPECT_EQ(RunProgram("test", {odd, "=", "a"}, true), 1);
  EXPECT_EQ(RunProgram("false", {}, true), 1);
  EXPECT_EQ(RunProgram("true", {}, false), 0);
  // A program that can't be started gives -1, distinct from the 1 of a program that ran and
  // failed, and also when the last argument is false.
  EXPECT_EQ(RunProgram("/nonexistent/program", {}, true), -1);
  EXPECT_EQ(RunProgram("/nonexistent/program", {}, false), -1);
  EXPECT_EQ(RunProgram("", {}, false), -1);
}

TEST(RunProgramTest, TextViewerFromThePrefixSettings) {
  rlx_test::ScopedTempPrefix prefix;
  // The viewer is a host program, so the C: path must reach it as the host path below the prefix.
  const std::string log = (prefix.drive_c() / "Logs" / "MasterAlertsLog.txt").string();
  EXPECT_EQ(TextViewerCommand("C:\\Logs\\MasterAlertsLog.txt"), (std::vector<std::string>{"xdg-open", log}));
}

TEST(RunProgramTest, TextViewerNamedInTheSettings) {
  rlx_test::ScopedTempPrefix prefix;
  std::ofstream(prefix.root() / "settings", std::ios::app) << "text_viewer=mousepad\n";
  EXPECT_EQ(TextViewerCommand("/var/log/x y.txt"), (std::vector<std::string>{"mousepad", "/var/log/x y.txt"}));
}

}  // namespace
