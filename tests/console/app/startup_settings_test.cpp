// The start-up settings read from AppCtrl into the application object, and
// the command line's "sysrestart".
#include <gtest/gtest.h>

#include <optional>

#include "console/app/firewall_app.h"
#include "core/config/config_keys.h"
#include "platform/registry/reg_key.h"
#include "tests/support/temp_prefix.h"

namespace {

// Writes at most one start-up value per case into the AppCtrl key of a temporary prefix, lets the
// application object read it and compares the limit its prompt then holds. Each case builds a new
// prefix and a new application object, so nothing carries over to the next. The other tests cover
// a prefix without that key and the check of the command line.
struct LimitCase {
  const char* name;
  std::optional<std::uint32_t> stored;  // nullopt: the value is missing
  int expected;
};

// A name other than the first two falls through to max_app_wait, so a new limit in the table needs
// its own line here.
int Read(CFirewallApp& app, const char* name) {
  if (std::string(name) == "MaxNum") return app.m_prompt.max_num();
  if (std::string(name) == "MaxWait") return app.m_prompt.max_wait();
  return app.m_prompt.max_app_wait();
}

TEST(StartupSettingsTest, LimitsOfTheStoredValues) {
  const LimitCase cases[] = {
      {"MaxNum", 0, 1},           {"MaxNum", 600, 500},        {"MaxNum", 37, 37},
      {"MaxNum", 0xFFFFFFFF, 1},  // stored -1: signed comparison
      {"MaxWait", 100000, 86400}, {"MaxWait", 0, 1},           {"MaxAppWait", 0, 1},
      {"MaxAppWait", 601, 600},   {"MaxAppWait", std::nullopt, 60},  // key present, value missing
      {"MaxNum", std::nullopt, 20},
  };
  for (const LimitCase& c : cases) {
    rlx_test::ScopedTempPrefix prefix;
    platform::RegKey key;
    ASSERT_EQ(platform::kSuccess, platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey,
                                                          platform::kKeyAllAccess, nullptr, &key, nullptr));
    // A nullopt case still has the key: MaxAppWait then reads as 60, while without the key the
    // constructor's 120 stays.
    if (c.stored) key.SetValue(c.name, platform::kRegDword, &*c.stored, sizeof *c.stored);
    CFirewallApp app;
    app.ReadStartupSettings();
    // 0xDEAD only marks a missing value in the failure text.
    EXPECT_EQ(c.expected, Read(app, c.name)) << c.name << " " << c.stored.value_or(0xDEAD);
  }
}

TEST(StartupSettingsTest, AMissingKeyKeepsTheConstructorValues) {
  rlx_test::ScopedTempPrefix prefix;
  CFirewallApp app;
  EXPECT_FALSE(app.ReadStartupSettings());  // LogFile counts as 0
  EXPECT_EQ(20, app.m_prompt.max_num());
  EXPECT_EQ(60, app.m_prompt.max_wait());
  EXPECT_EQ(120, app.m_prompt.max_app_wait());
  EXPECT_FALSE(app.m_prompt.show_window());
  EXPECT_TRUE(app.Beep);
  EXPECT_TRUE(app.OnTop);
  EXPECT_FALSE(app.Focus);
}

TEST(StartupSettingsTest, SysRestartIsTheWholeCommandLineInAnyCase) {
  for (const char* yes : {"sysrestart", "SysRestart", "SYSRESTART"}) EXPECT_TRUE(IsSysRestart(yes)) << yes;
  for (const char* no : {"", "sysrestart now", " sysrestart", "sysrestar", "restart"})
    EXPECT_FALSE(IsSysRestart(no)) << no;
}

}  // namespace
