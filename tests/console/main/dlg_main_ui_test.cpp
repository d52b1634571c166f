// The main window with its real page in WebKitGTK under Xvfb, against the
// stand-in engines in a fresh prefix: the page binds its twelve functions
// and the summary is filled, a click on a navigation item shows its list,
// the slider changes the mode, and Exit asks and ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/app/firewall_app.h"
#include "console/main/dlg_main.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"
#include "core/util/registry_values.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/stand_in_engines.h"
#include "tests/support/ui_display.h"

namespace {

constexpr int kMaxTurns = 20000;
constexpr char kProbe[] = "rlxProbe";

std::uint32_t StoredDword(const std::string& path, const char* name) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, path, platform::kKeyRead, &key) !=
      platform::kSuccess)
    return 0xFFFF;
  return ReadRegDword(key, name, 0xFFFF);
}

class DlgMainUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
    platform::res::InstallResources(ConsoleResourceBundle());
    for (const char* key : {"AppCtrl", "NetCtrl"}) {
      platform::RegKey created;
      ASSERT_EQ(
          platform::RegKey::Create(platform::RegRoot::kLocalMachine, std::string(kProductKey) + "\\" + key,
                                   platform::kKeyAllAccess, nullptr, &created, nullptr),
          platform::kSuccess);
    }
    external_.Install();
    // One method more than the program's table: the test's probe of the
    // page's state.
    platform::ui::PageHostConfig config = platform::ui::CurrentPageHostConfig();
    config.external_methods.push_back(kProbe);
    auto forward = config.on_external_call;
    config.on_external_call = [this, forward](platform::ui::WebView& view,
                                              const platform::ui::ExternalCall& call) {
      if (call.method == kProbe) {
        probes_.push_back(call.args.empty() ? "" : call.args[0].text);
      } else {
        forward(view, call);
      }
    };
    platform::ui::SetPageHostConfig(config);
    main_ = std::make_unique<CDlgMain>(app_, external_);
    main_->SetProgramStarter([](const std::string&, const std::vector<std::string>&) { return 0; });
  }
  void TearDown() override {
    main_.reset();
    StopHostNameRefresh();
    ShutdownEngineLink();
    platform::ui::SetPageHostConfig({});
    platform::ui::ShutdownUi();
  }

  void Run(const std::string& script) {
    platform::ui::gtk::RunPageScriptForTest(*main_->browser().view(), script);
  }
  std::string Probe(const std::string& expression) {
    const std::size_t before = probes_.size();
    Run("(function () { var v; try { v = String(" + expression +
        "); } catch (e) { v = 'error: ' + e; } window.external.rlxProbe(v); })()");
    if (!platform::ui::RunLoopForTest([&] { return probes_.size() > before; }, kMaxTurns))
      return "<no answer>";
    return probes_.back();
  }

  rlx_test::ScopedStandInEngines stand_in_;
  CFirewallApp app_;
  CExternalDispatch external_;
  std::unique_ptr<CDlgMain> main_;
  std::vector<std::string> probes_;
};

TEST_F(DlgMainUiTest, StartsBindsThePageAndAnswersItsControls) {
  ASSERT_TRUE(main_->CreateMainWindow());
  ASSERT_TRUE(
      platform::ui::RunLoopForTest([&] { return main_->page_bound() && main_->visible(); }, kMaxTurns));
  EXPECT_EQ(main_->connect_result(), kEngineConnected);
  // The summary: the level, the hardware, the settings panel.
  EXPECT_EQ(Probe("document.getElementById('bannerLevelName').textContent"), "Custom");
  EXPECT_NE(Probe("document.getElementById('hardwareBody').textContent.length"), "0");
  // A click on the Alerts item shows the alerts list, and only it.
  Run("document.querySelector('.navItem[data-view=\"alerts\"]').click()");
  ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return main_->ListForView(5)->visible(); }, kMaxTurns));
  Probe("0");
  int visible = 0;
  for (int code = 1; code <= 6; ++code) visible += main_->ListForView(code)->visible() ? 1 : 0;
  EXPECT_EQ(visible, 1);
  // The slider's High stop closes the firewall.
  Run("document.querySelector('.navItem[data-view=\"summary\"]').click();"
      "document.getElementById('levelHigh').click()");
  ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return app_.Operating == 2; }, kMaxTurns));
  EXPECT_EQ(StoredDword(kNetCtrlKey, "Mode"), 1u);
  EXPECT_EQ(Probe("document.getElementById('bannerLevelName').textContent"), "High");
  // Exit asks; Yes ends the loop with the stored modes kept.
  platform::ui::PostTask(main_->hwnd(), [] {
    platform::ui::RunLoopUntil([] { return platform::ui::gtk::MessageBoxShownForTest(); });
    platform::ui::gtk::AnswerMessageBoxForTest(platform::ui::kIdYes);
  });
  main_->OnAppExit();
  EXPECT_TRUE(platform::ui::QuitRequested());
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Operating"), 2u);
  EXPECT_EQ(StoredDword(kNetCtrlKey, "Mode"), 1u);
}

// At the default size every list keeps all its columns inside the list,
// and with the rows a user meets - program names, address ranges,
// protocols, byte counts, long paths - every cell is whole but for the
// columns of full paths, the network rules' addresses and services and the alerts'
// descriptions, which give way first; and no title is cut while such a
// column still holds more than a path's first folders (a cut cell or
// title shows its whole text on hover).
TEST_F(DlgMainUiTest, AtTheDefaultSizeEveryListShowsWholeCellsAndOnlyPathsGiveWay) {
  // Rules with long paths and parents, a range and a rate: the rule list
  // fits its columns to them.
  std::vector<CAppRule> rules(3);
  rules[0].filename = "C:\\Program Files\\Mail Client\\Bin\\mailclient.exe";
  rules[0].parent_filename = "C:\\Windows\\explorer.exe";
  rules[0].address.SetRange(0x0A000001, 0x0A0000FE);
  rules[0].ports = {1024, 65535};
  rules[0].protocol.mask = kTcpOutgoing | kTcpIncoming;
  rules[1].filename = "C:\\Program Files\\Remote Desktop Connection\\Client\\remote_desktop_client.exe";
  rules[1].parent_filename = "C:\\Program Files\\Remote Desktop Connection\\launcher.exe";
  rules[1].limited = 1;
  rules[1].num_conn = 30;
  rules[2].type = kRuleTrusted;
  rules[2].filename = "C:\\Windows\\System32\\svchost.exe";
  ASSERT_TRUE(WriteAppRules(rules, 0));
  ASSERT_TRUE(main_->CreateMainWindow());
  ASSERT_TRUE(
      platform::ui::RunLoopForTest([&] { return main_->page_bound() && main_->visible(); }, kMaxTurns));
  // Each list takes its columns when its view is first shown, the rule
  // list its rows.
  for (const char* show : {"document.querySelector('.navItem[data-view=\"activity\"]').click()",
                           "document.getElementById('activitySessions').click()",
                           "document.querySelector('.navItem[data-view=\"statistics\"]').click()",
                           "document.querySelector('.navItem[data-view=\"netrules\"]').click()",
                           "document.querySelector('.navItem[data-view=\"alerts\"]').click()",
                           "document.querySelector('.navItem[data-view=\"apprules\"]').click()"}) {
    Run(show);
    Probe("0");
  }
  ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return main_->ListForView(2)->item_count() == 3; }, kMaxTurns));
  // The rows of the other lists, as the engines' traffic, alerts and rules
  // would bring them.
  const std::string path = "C:\\Program Files\\Driftwave\\driftwave.exe";
  const std::vector<std::pair<int, std::vector<std::string>>> rows = {
      {1, {"driftwave.exe", "93.184.216.34", "443", "TCP outgoing", "2,480,000", "502", path}},
      {3, {"driftwave.exe", "93.184.216.34", "0 - 65535", "TCP outgoing", "2,480,000", "12", path}},
      {4,
       {"12", "Allow", "OUT", "TCP",
        "Source: 192.168.100.100 - 192.168.100.200 - Destination 0.0.0.0 - 255.255.255.255",
        "Source: 0-65535 - Destination: 80,443", "YES"}},
      {5, {"Medium", "Network Control", "Policy Violation", "UDP connection request - Trojan.Backorifice (BO) (31337)",
           "2026-12-18 10:04:17"}}};
  for (const auto& [code, texts] : rows) {
    platform::ui::ListView* list = main_->ListForView(code);
    ASSERT_NE(list, nullptr) << code;
    const int row = list->InsertItem(list->item_count(), texts[0]);
    for (std::size_t column = 1; column < texts.size(); ++column)
      list->SetItemText(row, static_cast<int>(column), texts[column]);
  }
  const char* const names[] = {"", "connections", "application rules", "statistics", "network rules", "alerts",
                               "sessions"};
  const auto may_give_way = [](int code, const std::string& title) {
    return title == "Path" || title == "Parent Path" || (code == 5 && title == "Description") ||
           (code == 4 && (title == "Address(es)" || title == "Service(s)"));
  };
  for (int code = 1; code <= 6; ++code) {
    platform::ui::ListView* list = main_->ListForView(code);
    ASSERT_NE(list, nullptr) << names[code];
    EXPECT_GT(list->column_count(), 0) << names[code];
    std::vector<int> cells(static_cast<std::size_t>(list->column_count()));
    int needed = 0;  // every cell whole but the paths' few characters
    for (int column = 0; column < list->column_count(); ++column) {
      int& widest = cells[static_cast<std::size_t>(column)];
      for (int row = 0; row < list->item_count(); ++row) widest = std::max(widest, list->CellWidth(row, column));
      needed += may_give_way(code, list->column(column).title) ? std::min(widest, 40) : widest;
    }
    // Where even that is too wide (the rule list's long program name), the
    // widest of the other columns are cut to one common width.
    bool roomy = false;  // a column that gives way first still has room
    for (int column = 0; column < list->column_count(); ++column)
      roomy = roomy || (may_give_way(code, list->column(column).title) && list->GetColumnWidth(column) > 120);
    int common_cut = 0;
    int right = 0;
    for (int column = 0; column < list->column_count(); ++column) {
      const std::string& title = list->column(column).title;
      const int widest = cells[static_cast<std::size_t>(column)];
      const int width = list->GetColumnWidth(column);
      if (may_give_way(code, title)) {
        EXPECT_GE(width, std::min(widest, 40)) << names[code] << ": " << title;
      } else if (needed <= list->rect().width() || width >= widest) {
        EXPECT_GE(width, widest) << names[code] << ": " << title;
      } else {
        if (common_cut == 0) common_cut = width;
        EXPECT_EQ(width, common_cut) << names[code] << ": " << title;
      }
      if (width < list->TitleWidth(column)) {
        EXPECT_FALSE(roomy) << names[code] << ": " << title << " cut";
        EXPECT_EQ(platform::ui::gtk::ListHeaderTooltipForTest(*list, column), title) << names[code];
      }
      right += width;
    }
    EXPECT_LE(right, list->rect().width()) << names[code];
  }
}

}  // namespace
