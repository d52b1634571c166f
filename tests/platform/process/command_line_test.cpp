/*
 * Checks the splitting of a command line into arguments and the search for a program by bare name
 * or drive path. Both are plain calls compared with fixed results; a program that is not found
 * gives an empty path.
 */
#include "platform/process/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_prefix.h"

namespace {

TEST(CommandLineTest, SplitsByTheHostRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  // Quotes group characters without ending an argument, so they may open in the middle of a word.
  // A pair with nothing inside still makes one empty argument, whereas an empty line makes none.
  const Case cases[] = {
      {"", {}},
      {"  app.exe   -x\t-y ", {"app.exe", "-x", "-y"}},
      {R"("C:\Program Files\App\app.exe" -nohome "%1")",
       {R"(C:\Program Files\App\app.exe)", "-nohome", "%1"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("")", {""}},
      {R"(a\\b)", {R"(a\\b)"}},        // backslashes not before a quote stay
      {R"(a\"b)", {R"(a"b)"}},         // odd run: a literal quote
      {R"("a\\" b)", {R"(a\)", "b"}},  // even run: half, and the quote closes
      {R"("unterminated arg)", {"unterminated arg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLineTest, FindsProgramsByNameOrPath) {
  rlx_test::ScopedTempPrefix prefix;
  EXPECT_FALSE(platform::FindProgram("sh").empty());
  // Drive Z: stands for the host's root, and backslashes become slashes.
  EXPECT_EQ(platform::FindProgram("Z:\\bin\\sh"), std::filesystem::path("/bin/sh"));
  EXPECT_TRUE(platform::FindProgram("no-such-program-here").empty());
  EXPECT_TRUE(platform::FindProgram("C:\\Windows\\missing.exe").empty());
}

}  // namespace
