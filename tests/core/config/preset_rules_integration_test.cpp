// The preset rules of the known programs, with the stand-in agent giving the
// programs' digests.
#include "core/config/preset_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/config/app_rules_store.h"
#include "core/config/known_apps.h"
#include "core/util/file_sha1.h"
#include "tests/support/stand_in_engines.h"

namespace {

KnownAppEntry& EntryNamed(const std::string& name) {
  for (KnownAppEntry& entry : KnownAppTable())
    if (entry.display_name == name) return entry;
  // A name missing from the table ends the test by exception, as there is no entry to return a
  // reference to.
  throw std::runtime_error("no entry " + name);
}

class PresetRulesTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearKnownAppsFound(); }

  // Puts a program file at `relative` under C: and returns its digest.
  Sha1Digest AddProgram(const std::filesystem::path& relative) {
    const std::filesystem::path host = stand_in_.prefix().drive_c() / relative;
    std::filesystem::create_directories(host.parent_path());
    // The path is part of the content, so each program gets a digest of its own. The unnamed
    // stream is closed at the end of this statement, before the digest reads the file.
    std::ofstream(host) << "program " << relative.string();
    CFileSha1 sha1;
    EXPECT_TRUE(sha1.DigestFile(host.string()));
    sha1.Finish();
    Sha1Digest digest{};
    sha1.CopyDigest(digest.data());
    return digest;
  }

  // Marks the entry found in `folder` and selects all its executables.
  static void Select(const std::string& name, const std::string& folder) {
    KnownAppEntry& entry = EntryNamed(name);
    entry.found_folder = folder;
    for (KnownAppExe& exe : entry.exes) exe.selected = true;
  }

  rlx_test::ScopedStandInEngines stand_in_;
};

TEST_F(PresetRulesTest, SelectedProgramsGetTheirRulesOnce) {
  const Sha1Digest explorer = AddProgram("Program Files/Internet Explorer/iexplore.exe");
  AddProgram("Windows/System32/wucrtupd.exe");
  AddProgram("Windows/System32/wuloader.exe");
  AddProgram("Windows/System32/dns.exe");
  // Folders with and without the closing "\" must both give paths with exactly one separator, as
  // the expected map spells them.
  Select("Internet Explorer", "C:\\Program Files\\Internet Explorer");  // no "\" at the end
  Select("Windows Critical Update Applet", "C:\\Windows\\System32\\");
  Select("DNS Server", "C:\\Windows\\System32");
  EntryNamed("Agent News Reader").found_folder = "C:\\Agent";  // found, not selected

  int settings_changed = 0;
  int app_rules_changed = 0;
  ConfigNotify notify;
  notify.settings_changed = [&](std::int32_t kind) {
    EXPECT_EQ(1, kind);
    ++settings_changed;
  };
  notify.app_rules_changed = [&] { ++app_rules_changed; };

  // Twice: the second run finds its rules stored already.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    CreatePresetRules("LAN", notify);
    std::vector<CAppRule> rules;
    int key_count = 0;
    ASSERT_TRUE(ReadAppRules(&rules, &key_count));
    std::map<std::string, int> per_program;
    for (const CAppRule& rule : rules) ++per_program[rule.filename];
    // The whole map is compared, so a rule for any other program, such as the unselected news
    // reader, fails the test too.
    const std::map<std::string, int> expected = {
        {"C:\\Program Files\\Internet Explorer\\iexplore.exe", 3},
        {"C:\\Windows\\System32\\wucrtupd.exe", 2},
        {"C:\\Windows\\System32\\wuloader.exe", 2},
        // UDP outgoing 53 is covered by UDP outgoing 1-65535 of the same program.
        {"C:\\Windows\\System32\\dns.exe", 5},
    };
    EXPECT_EQ(expected, per_program);

    for (const CAppRule& rule : rules) {
      EXPECT_EQ(kRuleList, rule.type);
      EXPECT_EQ("-", rule.parent_filename);
      EXPECT_EQ(kResponseAllow, rule.response);
      EXPECT_EQ(-1, rule.num_conn);
      // The address range runs from 0 to 0xFFFFFFFF, the whole IPv4 space.
      EXPECT_EQ(0u, rule.address.start);
      EXPECT_EQ(0xFFFFFFFFu, rule.address.end);
      if (rule.filename.ends_with("iexplore.exe")) {
        EXPECT_EQ(explorer, rule.sha1);
      }
    }
    const auto https = std::find_if(rules.begin(), rules.end(), [](const CAppRule& rule) {
      return rule.filename.ends_with("iexplore.exe") && rule.ports.first == 443;
    });
    ASSERT_NE(rules.end(), https);
    EXPECT_EQ(443, https->ports.last);
    EXPECT_EQ(2, https->protocol.mask);
  }
  // Two notices of each kind over two runs: they do not follow the number of rules, of which 3 + 2
  // + 2 + 5 = 12 are stored.
  EXPECT_EQ(2, settings_changed);
  EXPECT_EQ(2, app_rules_changed);
}

}  // namespace
