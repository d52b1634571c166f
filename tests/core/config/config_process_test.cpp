// The stores seen from outside the process: the registry tool's export of
// the stored layout, a writer killed in the middle of a rewrite, and the
// digests that the stand-in agent gives CAppRule::QueryHashes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/config/zones.h"
#include "core/util/file_sha1.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "platform/process/spawn.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/transaction.h"
#include "tests/core/ip_test_util.h"
#include "tests/support/stand_in_engines.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

using rlx_test::Ip;

// Runs the registry tool on the current prefix; its exit code.
int RunRlxreg(const rlx_test::ScopedTempPrefix& prefix, const std::vector<std::string>& args) {
  // The tool finds its registry through the environment it inherits, so the variable is set just
  // for the run and removed afterwards. The environment belongs to the whole process, so this must
  // not run beside other threads that read it.
  setenv("RLX_PREFIX", prefix.root().c_str(), 1);
  std::vector<std::string> argv = {RLXREG_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  int exit_code = -1;
  const platform::Status status = platform::SpawnAndWait(argv, &exit_code);
  unsetenv("RLX_PREFIX");
  // A tool that could not be started gives -1, so the callers' comparison with 0 covers both a
  // failed start and a failed command.
  return status == platform::kSuccess ? exit_code : -1;
}

// A file that can't be opened gives an empty string, so a missing export fails at the text
// comparison.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConfigExportTest, StoresAreLaidOutAsTheEnginesReadThem) {
  rlx_test::ScopedTempPrefix prefix;
  std::vector<CZone> zones = {{"LAN", Ip("192.168.1.0"), Ip("192.168.1.255")}};
  // The zone has to be stored before the address list: the second address below names LAN without
  // giving addresses, and the export shows it with the range of the stored zone.
  ASSERT_TRUE(WriteZones(zones, 0));
  std::vector<CAddrSpec> addresses(2);
  addresses[0].SetSingle(Ip("10.0.0.1"));
  addresses[1].kind = kAddrZone;
  addresses[1].zone_name = "LAN";
  ASSERT_TRUE(SaveAddrList(addresses, 0));
  std::vector<CAppRule> rules(3);
  rules[0].filename = "C:\\Apps\\mail.exe";
  rules[0].sha1.fill(0xAB);
  rules[0].ports.first = rules[0].ports.last = 25;
  rules[0].address.SetZone("LAN", zones);
  // Copying keeps program, parent and digests the same, so both rules go into one entry; the
  // changes that follow touch fields stored in the rule keys.
  rules[1] = rules[0];
  rules[1].ports.first = 110;
  rules[1].ports.last = 111;
  rules[1].address.SetRange(Ip("10.0.0.1"), Ip("10.0.0.9"));
  rules[1].protocol.mask = 1;
  rules[1].response = kResponseDeny;
  // The switch has to be on for the value to count. In the export it appears as NumConn 0x14,
  // which is 20, while the first rule without a limit shows ffffffff.
  rules[1].limited = 1;
  rules[1].num_conn = 20;
  rules[1].flags = 0;
  // A counted entry: its NumTimes goes into the entry key itself, Num is 0, and no rule key
  // follows. The digests stay zero and are still written in full.
  rules[2].type = kRuleTimes;
  rules[2].filename = "C:\\Apps\\web.exe";
  rules[2].parent_filename = "C:\\Windows\\explorer.exe";
  rules[2].num_times = 3;
  ASSERT_TRUE(WriteAppRules(rules, 0));

  const std::filesystem::path file = prefix.root() / "appctrl.reg";
  const std::string key = "HKLM\\SYSTEM\\Software\\Norvane\\Vudizevi Zadozazo\\AppCtrl";
  ASSERT_EQ(RunRlxreg(prefix, {"export", key, file.string()}), 0);
  // A digest is written as 20 bytes in hex. These two strings are the all-zero one and the one
  // filled with 0xAB above.
  const std::string zeros = "00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00";
  const std::string ab = "ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab";
  const std::string root = "[HKEY_LOCAL_MACHINE\\SYSTEM\\Software\\Norvane\\Vudizevi Zadozazo\\AppCtrl";
  // The exact text pins value names, types and order. Numbers are in hex: port 25 is 19, ports 110
  // to 111 are 6e to 6f, mask 10 is 0a. Backslashes are doubled inside quoted strings but not in
  // the key names in brackets.
  const std::string expected = "REGEDIT4\n\n" +                                 //
                               root + "]\n\n" +                                 //
                               root + "\\Addrs]\n\"Num\"=dword:00000002\n\n" +  //
                               root +
                               "\\Addrs\\0]\n\"Type\"=dword:00000000\n\"Start\"=\"10.0.0.1\"\n"  //
                               "\"End\"=\"10.0.0.1\"\n\n" +                                      //
                               root +
                               "\\Addrs\\1]\n\"Type\"=dword:00000002\n\"Zone\"=\"LAN\"\n"    //
                               "\"Start\"=\"192.168.1.0\"\n\"End\"=\"192.168.1.255\"\n\n" +  //
                               root +
                               "\\Apps]\n\"Num\"=dword:00000002\n\n" +  //
                               root +
                               "\\Apps\\0]\n\"Type\"=dword:00000000\n"  //
                               "\"Filename\"=\"C:\\\\Apps\\\\mail.exe\"\n\"SHA1\"=hex:" +
                               ab +
                               "\n"  //
                               "\"ParentFilename\"=\"-\"\n\"SHA1Parent\"=hex:" +
                               zeros +
                               "\n"                            //
                               "\"Num\"=dword:00000002\n\n" +  //
                               root +
                               "\\Apps\\0\\0]\n\"AddrType\"=dword:00000002\n\"Zone\"=\"LAN\"\n"  //
                               "\"AddrStart\"=\"192.168.1.0\"\n\"AddrEnd\"=\"192.168.1.255\"\n"  //
                               "\"PortStart\"=dword:00000019\n\"PortEnd\"=dword:00000019\n"      //
                               "\"Flags\"=dword:00000001\n\"Protocol\"=dword:0000000a\n"         //
                               "\"Response\"=dword:00000000\n\"NumConn\"=dword:ffffffff\n\n" +   //
                               root +
                               "\\Apps\\0\\1]\n\"AddrType\"=dword:00000001\n"                   //
                               "\"AddrStart\"=\"10.0.0.1\"\n\"AddrEnd\"=\"10.0.0.9\"\n"         //
                               "\"PortStart\"=dword:0000006e\n\"PortEnd\"=dword:0000006f\n"     //
                               "\"Flags\"=dword:00000000\n\"Protocol\"=dword:00000001\n"        //
                               "\"Response\"=dword:00000001\n\"NumConn\"=dword:00000014\n\n" +  //
                               root +
                               "\\Apps\\1]\n\"Type\"=dword:00000004\n"  //
                               "\"Filename\"=\"C:\\\\Apps\\\\web.exe\"\n\"SHA1\"=hex:" +
                               zeros +
                               "\n"                                                      //
                               "\"ParentFilename\"=\"C:\\\\Windows\\\\explorer.exe\"\n"  //
                               "\"SHA1Parent\"=hex:" +
                               zeros +
                               "\n\"NumTimes\"=dword:00000003\n"  //
                               "\"Num\"=dword:00000000\n\n" +     //
                               root +
                               "\\Zones]\n\"Num\"=dword:00000001\n\n" +  //
                               root +
                               "\\Zones\\0]\n\"Name\"=\"LAN\"\n\"Start\"=\"192.168.1.0\"\n"  //
                               "\"End\"=\"192.168.1.255\"\n";
  EXPECT_EQ(ReadText(file), expected);

  // What the tool imports reads back as the same records.
  ASSERT_EQ(RunRlxreg(prefix, {"delete", key, "/tree"}), 0);
  // The tree was deleted just before, so what the reads below return can have come only from the
  // exported file.
  ASSERT_EQ(RunRlxreg(prefix, {"import", file.string()}), 0);
  std::vector<CAppRule> back;
  int keys = 0;
  ASSERT_TRUE(ReadAppRules(&back, &keys));
  ASSERT_EQ(back.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_TRUE(back[i].IsEqual(rules[i])) << i;
  std::vector<CZone> zones_back;
  ASSERT_TRUE(ReadZones(&zones_back));
  ASSERT_EQ(zones_back.size(), 1u);
  EXPECT_EQ(zones_back[0].end, Ip("192.168.1.255"));
}

// A writer that dies at any moment leaves the list it had or the one it was
// writing, never a mix and never none.
TEST(ConfigCrashTest, WriterKilledDuringRewriteLeavesAWholeList) {
  rlx_test::ScopedTempPrefix prefix;
  // Gives each record a program of its own, so a list of n records makes n entries, and ports from
  // 1 to n. The prefix of the name tells later which list a record came from.
  auto make = [](const std::string& program, int count) {
    std::vector<CAppRule> rules(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      rules[static_cast<std::size_t>(i)].filename = program + std::to_string(i) + ".exe";
      rules[static_cast<std::size_t>(i)].ports.first = rules[static_cast<std::size_t>(i)].ports.last =
          static_cast<std::uint16_t>(i + 1);
    }
    return rules;
  };
  // The lists differ in length as well as in names, so a mixed list fails either on the number of
  // records or on a single comparison.
  const std::vector<CAppRule> small = make("small", 200);
  const std::vector<CAppRule> large = make("large", 300);
  std::vector<CAppRule> first = small;
  ASSERT_TRUE(WriteAppRules(first, 0));

  // The child gets a copy of this process's memory but works on the same registry files, so the
  // parent can watch its writes from outside.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Even rounds write the large list and odd ones the small, so the first rewrite replaces the
    // small list the parent stored. The loop has no end of its own; the parent stops it.
    for (int round = 0;; ++round) {
      std::vector<CAppRule> rules;
      int keys = 0;
      ReadAppRules(&rules, &keys);
      std::vector<CAppRule> next = round % 2 == 0 ? large : small;
      // _exit skips destructors and exit handlers, so the child can't remove the prefix that the
      // parent still uses. Ending this way also makes the WIFSIGNALED check fail, since the child
      // then did not die from a signal.
      if (!WriteAppRules(next, keys)) _exit(2);
    }
  }
  // Wait for the first sign of the child's rewrite: with one transaction it
  // is the whole new list, without it the first deleted or rewritten key.
  // Then hold the hive's write lock, so that the child stops wherever it
  // is, and kill it there.
  const auto first_program = [] {
    // A missing key 0 gives an empty string, which differs from "small0.exe" and so ends the wait
    // as a changed name does.
    RegKey entry;
    if (RegKey::Open(RegRoot::kLocalMachine, kAppsKey + "\\0", platform::kKeyRead, &entry) !=
        platform::kSuccess)
      return std::string();
    return ReadRegString(entry, "Filename", "");
  };
  // The wait below polls without blocking: waitpid gives 0 while the child runs, so the loop also
  // ends if the child stops early and does not spin for ever.
  int status = 0;
  while (first_program() == "small0.exe" && waitpid(child, &status, WNOHANG) == 0) std::this_thread::yield();
  {
    // The lock must be held until the child has been reaped. Released earlier, the child could
    // finish its write before the signal takes effect, and the kill would no longer hit a rewrite
    // in progress.
    platform::Transaction hold(RegRoot::kLocalMachine);
    ASSERT_EQ(hold.status(), platform::kSuccess);
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  EXPECT_TRUE(WIFSIGNALED(status));

  std::vector<CAppRule> rules;
  int keys = 0;
  ASSERT_TRUE(ReadAppRules(&rules, &keys));
  ASSERT_FALSE(rules.empty());
  // The first record decides which list must be there. The checks after it then demand that list
  // in full, in length and in each record.
  const std::vector<CAppRule>& expected = rules.front().filename == "small0.exe" ? small : large;
  ASSERT_EQ(rules.size(), expected.size());
  for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_TRUE(rules[i].IsEqual(expected[i])) << i;
}

// Hashes the file directly, without the agent, to get the value that the agent's answer must
// match. Finish has to come before CopyDigest, which fills the array through a bare pointer.
Sha1Digest DigestOf(const std::filesystem::path& file) {
  CFileSha1 sha1;
  EXPECT_TRUE(sha1.DigestFile(file.string()));
  sha1.Finish();
  Sha1Digest digest{};
  sha1.CopyDigest(digest.data());
  return digest;
}

class QueryHashesTest : public ::testing::Test {
 protected:
  // The files get mixed-case names on disk so that the tests can ask with another letter case.
  // Each stream is a temporary that closes at the end of its statement, so the contents are
  // complete before a file is hashed.
  void SetUp() override {
    const std::filesystem::path folder = engines_.prefix().drive_c() / "Program Files" / "Mail";
    std::filesystem::create_directories(folder);
    program_ = folder / "Mail.exe";
    std::ofstream(program_) << "mail program";
    parent_ = engines_.prefix().drive_c() / "Shell.exe";
    std::ofstream(parent_) << "shell";
  }

  // Holds the prefix that SetUp puts its files in. As a member it is built before SetUp runs and
  // stays for the whole test.
  rlx_test::ScopedStandInEngines engines_;
  std::filesystem::path program_;
  std::filesystem::path parent_;
};

TEST_F(QueryHashesTest, LongPathsAndBothDigests) {
  CAppRule rule;
  rule.filename = "c:\\program files\\mail\\mail.exe";
  rule.parent_filename = "c:\\shell.EXE";
  // One call does two things for program and parent alike: it replaces the path by its on-disk
  // spelling and fills in the digest.
  rule.QueryHashes();
  EXPECT_EQ(rule.filename, "C:\\Program Files\\Mail\\Mail.exe");
  EXPECT_EQ(rule.parent_filename, "C:\\Shell.exe");
  EXPECT_EQ(rule.sha1, DigestOf(program_));
  EXPECT_EQ(rule.sha1_parent, DigestOf(parent_));
}

TEST_F(QueryHashesTest, UnknownFilesAndAnyParentGiveZeros) {
  CAppRule rule;
  rule.filename = "C:\\Missing\\gone.exe";
  // A path without a file and the default parent "-" both have to end in a zero digest. The filler
  // of 9 makes a digest that was merely left alone fail the check.
  rule.sha1.fill(9);  // a stale digest does not survive
  rule.sha1_parent.fill(9);
  rule.QueryHashes();
  EXPECT_EQ(rule.parent_filename, "-");
  EXPECT_EQ(rule.sha1, Sha1Digest{});
  EXPECT_EQ(rule.sha1_parent, Sha1Digest{});
}

// The request's path field holds 259 characters: a longer path is not sent
// cut short, where it could name another, existing file.
TEST_F(QueryHashesTest, PathTooLongForTheRequestKeepsAZeroDigest) {
  // A file whose Windows path is exactly the first 259 characters of the
  // rule's program path.
  std::string cut = "C:";
  // Follows the same folders as the Windows path in cut, but as a path on the host, because the
  // file has to be created there.
  std::filesystem::path host = engines_.prefix().drive_c();
  // Each round adds a backslash and 100 characters as long as the result stays below 259: 2
  // becomes 103 and then 204. A third round would give 305, so two folders are made.
  while (cut.size() + 1 + 100 < 259) {
    const std::string part(100, 'd');
    cut += "\\" + part;
    host /= part;
  }
  // Fills up the rest: 259 - 204 - 1 leaves a name of 54 characters, and with its backslash the
  // path has exactly 259.
  const std::string name(259 - cut.size() - 1, 'f');
  cut += "\\" + name;
  std::filesystem::create_directories(host);
  // The decoy exists and has contents, so a request with the path cut short would return its
  // digest, and the zero check would fail.
  std::ofstream(host / name) << "not the program";
  ASSERT_EQ(cut.size(), 259u);

  CAppRule rule;
  // Adds 12 characters for a total of 271, so the path does not fit in the request, while its
  // first 259 characters name the decoy.
  rule.filename = cut + "\\program.exe";
  rule.parent_filename = "C:\\Shell.exe";
  rule.QueryHashes();
  EXPECT_EQ(rule.sha1, Sha1Digest{});
  EXPECT_EQ(rule.sha1_parent, DigestOf(parent_));  // the other path is still asked for
}

TEST(QueryHashesWithoutAgentTest, DigestsStayZero) {
  rlx_test::ScopedTempPrefix prefix;
  std::ofstream(prefix.drive_c() / "app.exe") << "x";
  CAppRule rule;
  rule.filename = "C:\\APP.EXE";
  rule.sha1.fill(1);
  rule.QueryHashes();
  // The path is put into its on-disk spelling all the same, since that needs the file system and
  // not the agent. The old digest is cleared, not kept, when no answer comes.
  EXPECT_EQ(rule.filename, "C:\\app.exe");
  EXPECT_EQ(rule.sha1, Sha1Digest{});
}

}  // namespace
