// A whole install on a fresh prefix, read back by the stand-in network
// engine and by the console's stores; a second install over it; rollback.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/config/firewall_settings.h"
#include "core/config/net_rules_store.h"
#include "core/config/zones.h"
#include "core/util/registry_values.h"
#include "core/wire/network_engine_device.h"
#include "platform/fs/prefix.h"
#include "platform/net/net_tables.h"
#include "platform/process/module_path.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "setup/hash_file.h"
#include "setup/services.h"
#include "setup/setup_app.h"
#include "tests/setup/registry_view.h"
#include "tests/support/stand_in_engines.h"

namespace {

constexpr char kProgramFolder[] = "C:\\Program Files\\Norvane\\";

// Googletest builds a new fixture for each test, so the prefix and the fake network tables start
// afresh. The digest provider and the headless user interface live outside the fixture, which is
// why SetUp and TearDown both handle them.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::InitUi());
    platform::ui::headless::Reset();
    SetFileDigestProvider(HashRuleFiles);
    platform::NetAdapter lan;
    lan.index = 2;
    lan.name = lan.description = "eth0";
    lan.type = platform::kAdapterTypeEthernet;
    lan.address = 0xC0A8010A;
    lan.mask = 0xFFFFFF00;
    net_.AddAdapter(lan);
    const std::filesystem::path ie = stand_in_.prefix().drive_c() / "Program Files" / "Internet Explorer";
    std::filesystem::create_directories(ie);
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the scan looks for the program and hashes it.
    std::ofstream(ie / "iexplore.exe") << "browser";
  }
  void TearDown() override {
    // The provider is a plain function pointer outside the fixture, so it is taken back here
    // rather than left set for the next test.
    SetFileDigestProvider(nullptr);
    platform::ui::ShutdownUi();
    platform::ui::headless::Reset();
  }

  // Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
  // returns a value. After a failed read the caller still gets the vector, and its own count
  // checks then have to fail.
  static std::vector<CAppRule> AppRules() {
    std::vector<CAppRule> rules;
    int key_count = 0;
    EXPECT_TRUE(ReadAppRules(&rules, &key_count));
    return rules;
  }
  static std::vector<CZone> Zones() {
    std::vector<CZone> zones;
    EXPECT_TRUE(ReadZones(&zones));
    return zones;
  }

  // Declared before scoped_net_, which holds a reference to it: members are destroyed in reverse
  // order, so the tables outlive their registration.
  platform::FakeNetTables net_;
  platform::ScopedNetTables scoped_net_{net_};
  rlx_test::ScopedStandInEngines stand_in_;
};

TEST_F(InstallTest, TheEnginesAndTheConsoleStartOnAFreshInstall) {
  RunSetup(SetupMode::kInstall, kProgramFolder);

  EXPECT_TRUE(setup_test::KeyExists(kAppEngineServiceKey));
  EXPECT_TRUE(setup_test::KeyExists(kNetworkEngineServiceKey));
  EXPECT_TRUE(setup_test::KeyExists(kAgentServiceKey));
  // Indexing a name that is not there yields an empty StoredValue, which compares unequal, so a
  // missing entry fails the check instead of crashing it.
  EXPECT_EQ(setup_test::Sz("\"C:\\Program Files\\Norvane\\RLX.exe\" sysrestart"),
            setup_test::ValuesOf(kRunKey)[kStartupValueName]);

  // The network engine's reload: the settings and the two default rules.
  CInspectDevice device(kInspectDeviceName);
  ASSERT_TRUE(device.IsOpen());
  ASSERT_TRUE(device.ReloadConfig());
  sim::NetConfig config = stand_in_.engines().net().LastConfig();
  ASSERT_TRUE(config.key_found);
  // Fatal on purpose: the lines below index rules 0 and 1.
  ASSERT_EQ(2u, config.rule_count);
  EXPECT_TRUE(config.rules[0].missing.empty());
  EXPECT_EQ(1u, config.rules[0].action);
  EXPECT_EQ(1u, config.rules[0].direction);
  EXPECT_EQ(2u, config.rules[1].action);
  EXPECT_EQ(2u, config.rules[1].direction);
  EXPECT_EQ(0xFFFFFFFFu, config.rules[1].source.end);
  // As a map, the values can be looked up by name. A name the engine did not read gives 0, which
  // neither expected number can match.
  std::map<std::string, std::uint32_t> values(config.values.begin(), config.values.end());
  EXPECT_EQ(4u, values["Mode"]);
  EXPECT_EQ(50u, values["ThSyn"]);

  // The console's readers.
  CPromptQueueSettings prompt;
  // The settings object keeps working on the prompt object passed in, so ReadAll fills both and
  // the prompt limits are checked on `prompt` itself.
  CFirewallSettings settings(prompt);
  settings.ReadAll();
  EXPECT_EQ(20, prompt.max_num());
  EXPECT_EQ(120, prompt.max_app_wait());
  EXPECT_TRUE(settings.all_four);
  std::vector<CNetRule> net_rules;
  ASSERT_TRUE(ReadNetRules(&net_rules));
  EXPECT_EQ(2u, net_rules.size());
  std::vector<CZone> zones = Zones();
  ASSERT_EQ(1u, zones.size());
  // The trailing blank belongs to the name. DefaultZone refers to the zone by this text, so both
  // must hold it alike.
  EXPECT_EQ("Local Area Network ", zones[0].name);
  EXPECT_EQ("Local Area Network ", ReadHklmString("DefaultZone", kAppCtrlKey));
  // The learning state is reset at the end of every install.
  setup_test::KeyValues app_ctrl = setup_test::ValuesOf(kAppCtrlKey);
  // A value that is absent has type kRegNone and differs from Dword(0), so these checks demand a
  // stored zero and not merely a missing value.
  EXPECT_EQ(setup_test::Dword(0), app_ctrl["Mode"]);
  EXPECT_EQ(setup_test::Dword(0), app_ctrl["LearnMode"]);
  EXPECT_EQ(setup_test::Dword(0), app_ctrl["LearnStep"]);

  // System-process rules and the preset rules of what the scan found.
  int system_rules = 0;
  int browser_rules = 0;
  for (const CAppRule& rule : AppRules()) {
    if (rule.filename == "System") ++system_rules;
    if (rule.filename == "C:\\Program Files\\Internet Explorer\\iexplore.exe") {
      ++browser_rules;
      // The digest is computed again from the file by its Windows path, which shows that the
      // stored rule belongs to the file SetUp placed.
      EXPECT_EQ(HashFile(rule.filename), rule.sha1);
    }
  }
  EXPECT_EQ(2, system_rules);
  EXPECT_EQ(3, browser_rules);
}

// Every text value under HKLM\`path` and its sub-keys, as "path\name" ->
// text (REG_SZ and REG_MULTI_SZ, NULs as blanks).
void CollectTexts(const std::string& path, std::map<std::string, std::string>* texts) {
  // A key that does not open is passed over in silence, so the caller must check that some texts
  // were found at all.
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, path, platform::kKeyRead, &key) !=
      platform::kSuccess)
    return;
  std::string name;
  platform::RegType type = platform::kRegNone;
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; key.EnumValue(i, &name, &type, &data) == platform::kSuccess; ++i) {
    if (type != platform::kRegSz && type != platform::kRegMultiSz) continue;
    std::string text(data.begin(), data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // Only the NULs between the texts of a REG_MULTI_SZ are left by now: "A\0B\0\0" was cut to
    // "A\0B" and becomes "A B".
    std::replace(text.begin(), text.end(), '\0', ' ');
    (*texts)[path + "\\" + name] = text;
  }
  for (std::uint32_t i = 0; key.EnumSubKey(i, &name) == platform::kSuccess; ++i)
    CollectTexts(path.empty() ? name : path + "\\" + name, texts);
}

// rlxsetup runs from a host build or install folder that holds no RLX.exe
// or ostagent.exe: every path it writes to one of the system's programs
// lies in the prefix's program folder, as the console and rlxnews see it.
TEST_F(InstallTest, EveryProgramPathWrittenLiesInTheProgramFolder) {
  // The order matters: a setting stays in the prefix once it is written, so the case with the
  // default folder has to come first.
  const struct {
    const char* setting;  // "" keeps the default
    std::string agent_image;
    std::string run_entry;
  } cases[] = {
      {"", "\"C:\\Program Files\\Norvane\\Vudizevi Zadozazo\\ostagent.exe\"",
       "\"C:\\Program Files\\Norvane\\Vudizevi Zadozazo\\RLX.exe\" sysrestart"},
      {"C:\\Firewall\\", "C:\\Firewall\\ostagent.exe", "C:\\Firewall\\RLX.exe sysrestart"},
  };
  for (const auto& c : cases) {
    if (*c.setting != '\0') {
      // Appending keeps whatever settings the prefix already holds.
      std::ofstream(stand_in_.prefix().root() / "settings", std::ios::app)
          << "program_folder=" << c.setting << "\n";
      platform::SetPrefixRoot(stand_in_.prefix().root());  // drops the cached settings
    }
    EXPECT_EQ(platform::ProgramFolder(), SetupProgramFolder());
    // The second case installs over the first in the same prefix, so paths to the old folder must
    // be replaced. One left behind would fail the folder check below.
    RunSetup(SetupMode::kInstall, SetupProgramFolder());
    EXPECT_EQ(setup_test::Sz(c.agent_image), setup_test::ValuesOf(kAgentServiceKey)["ImagePath"]);
    EXPECT_EQ(setup_test::Sz(c.run_entry), setup_test::ValuesOf(kRunKey)[kStartupValueName]);

    // No other value names a program of the system or the host folder.
    std::map<std::string, std::string> texts;
    CollectTexts("", &texts);
    ASSERT_FALSE(texts.empty());
    const std::string folder = platform::ProgramFolder();
    for (const auto& [where, text] : texts) {
      // Z: maps to the host's root, so such a path would point at the build or install folder the
      // configurator was run from.
      EXPECT_EQ(std::string::npos, text.find("Z:\\")) << where << " = " << text;
      for (const char* program : {"RLX.exe", "ostagent.exe", "rlxnews.exe", "rlxsetup.exe"}) {
        const std::size_t at = text.find(program);
        if (at == std::string::npos) continue;
        // A quoted command line has its folder start after the quote. For "C:\Firewall\RLX.exe
        // sysrestart" start is 0 and the text before the program name is "C:\Firewall\", which
        // must equal the whole folder, backslash included. A bare program name gives an empty
        // folder and fails too.
        const std::size_t start = text.starts_with('"') ? 1 : 0;
        EXPECT_EQ(folder, text.substr(start, at - start)) << where << " = " << text;
      }
    }
  }
}

TEST_F(InstallTest, AnInstallOverAnInstallKeepsWhatIsThereAndAddsNothingTwice) {
  RunSetup(SetupMode::kInstall, kProgramFolder);
  {
    platform::RegKey app_ctrl;
    ASSERT_EQ(platform::kSuccess, platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey,
                                                          platform::kKeyWrite, &app_ctrl));
    // 7 differs from the 20 a fresh install stores, so the check below can tell a kept value from
    // a rewritten default. LearnMode is set to 1 for the opposite reason: the install must put it
    // back to 0.
    WriteRegDword(app_ctrl, "MaxNum", 7);
    WriteRegDword(app_ctrl, "LearnMode", 1);
  }
  const std::size_t rules_before = AppRules().size();

  RunSetup(SetupMode::kInstall, kProgramFolder);
  setup_test::KeyValues app_ctrl = setup_test::ValuesOf(kAppCtrlKey);
  EXPECT_EQ(setup_test::Dword(7), app_ctrl["MaxNum"]);
  EXPECT_EQ(setup_test::Dword(0), app_ctrl["LearnMode"]);
  EXPECT_EQ(rules_before, AppRules().size());
  EXPECT_EQ(1u, Zones().size());
}

TEST_F(InstallTest, RollbackUndoesTheInstall) {
  RunSetup(SetupMode::kInstall, kProgramFolder);
  RunSetup(SetupMode::kRollback, kProgramFolder);
  EXPECT_FALSE(setup_test::KeyExists(kAppEngineServiceKey));
  EXPECT_FALSE(setup_test::KeyExists(kNetworkEngineServiceKey));
  EXPECT_FALSE(setup_test::KeyExists(kAgentServiceKey));
  EXPECT_FALSE(setup_test::KeyExists(kProductKey));
  // ValuesOf is empty both for a key without values and for one that does not open, so rollback
  // may leave the Run key or remove it.
  EXPECT_TRUE(setup_test::ValuesOf(kRunKey).empty());
  // Covers both runs: neither the install nor the rollback may have stopped to show a message.
  EXPECT_TRUE(platform::ui::headless::MessageBoxes().empty());
}

}  // namespace
