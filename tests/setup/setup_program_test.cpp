// rlxsetup run as its own process: what it answers on its command line
// and how it ends when its work cannot be done.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_prefix.h"

namespace {

using rlx_test::ProgramRun;
using rlx_test::RunProgram;

constexpr char kUsageStart[] = "Usage: rlxsetup WORD\n";

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Without a display the install cannot show its dialog; the uninstall and
// the rollback need none.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY"};

TEST(SetupProgramTest, CommandLineAnswers) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> err;  // lines or parts standard error must hold
    bool usage_on_stdout;
  };
  const Case cases[] = {
      {{}, 2, {"rlxsetup: no word given\n", kUsageStart, "Exit status:"}, false},
      {{"-Install"}, 2, {"rlxsetup: unknown command line \"-Install\"\n", kUsageStart}, false},
      {{"-install", "now"}, 2, {"rlxsetup: unknown command line \"-install now\"\n", kUsageStart}, false},
      {{"help"}, 2, {"rlxsetup: unknown command line \"help\"\n", kUsageStart}, false},
      {{"--help"}, 0, {}, true},
      {{"-install"}, 1, {"rlxsetup: cannot open a display\n"}, false},
      {{"-rollback"}, 0, {}, false},
  };
  for (const Case& c : cases) {
    rlx_test::ScopedTempPrefix prefix;
    std::vector<std::string> args = {RLXSETUP_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram(args, prefix.root(), kNoDisplay);
    const std::string what = c.args.empty() ? "(nothing)" : c.args[0];
    EXPECT_EQ(run.exit_code, c.exit_code) << what << "\n" << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << what;
    }
    for (const std::string& part : c.err) EXPECT_TRUE(Has(run.err, part)) << what << ": " << part << "\n" << run.err;
    if (c.usage_on_stdout) {
      EXPECT_EQ(run.out.rfind(kUsageStart, 0), 0u) << run.out;
      EXPECT_TRUE(Has(run.out, "  2  the command line is not one of the words above\n")) << run.out;
    } else {
      EXPECT_EQ(run.out, "") << what;
    }
  }
}

// A local-machine hive overwritten with garbage: every word that configures
// ends at once with the hive's real state as the reason, and the file is
// left for inspection as it was.
TEST(SetupProgramTest, GarbageHiveEndsWithTheReason) {
  for (const char* word : {"-install", "-uninstall", "-rollback"}) {
    SCOPED_TRACE(word);
    rlx_test::ScopedTempPrefix prefix;
    const std::filesystem::path hive = prefix.root() / "registry" / "hklm.db";
    std::filesystem::create_directories(hive.parent_path());
    std::ofstream(hive, std::ios::binary) << std::string(4096, 'x');
    const ProgramRun run = RunProgram({RLXSETUP_PROGRAM, word}, prefix.root(), kNoDisplay);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Has(run.err, "file is not a database")) << run.err;
    EXPECT_TRUE(Has(run.err,
                    "rlxsetup: cannot open the registry HKEY_LOCAL_MACHINE: "
                    "The configuration registry database is corrupt.\n"))
        << run.err;
    EXPECT_FALSE(Has(run.err, "not an error")) << run.err;
    EXPECT_EQ(ReadFile(hive), std::string(4096, 'x'));
  }
}

}  // namespace
