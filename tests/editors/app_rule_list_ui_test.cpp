// The application-rule list with the real editor and the programs' icons in
// GTK under Xvfb: Edit opens the editor on the selected row's rule, the
// page's OK stores it, and the list shows it again with its icon. A shot of
// the list goes to the test's temporary folder (app_rule_list.png), or to
// RLX_SHOTS_DIR when set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "console/app/app_info.h"
#include "console/controls/app_rule_list.h"
#include "console/framework/dialog.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/app_rules_store.h"
#include "editors/rules/dlg_app_rule.h"
#include "platform/base/clock.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/program_icon.h"
#include "resources/console_resources.h"
#include "tests/editors/editor_ui_util.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

namespace {

namespace ui = platform::ui;

using rlx_test::kMaxTurns;
constexpr int kListId = 1242;

using rlx_test::NoDigests;

CAppRule RuleOf(const std::string& program, std::uint16_t port, std::uint8_t mask, std::int32_t response) {
  CAppRule rule;
  rule.filename = program;
  rule.ports = {port, port};
  rule.protocol.mask = mask;
  rule.response = response;
  return rule;
}

// The main dialog's part: the list over a window of the main page's list
// size, with the programs' icons as the console finds them.
class ListHost : public CDialog {
 public:
  explicit ListHost(AppRuleEditor editor)
      : CDialog(Template()),
        list(
            std::move(editor), nullptr,
            [this](const std::string& path, IconCacheEntry* entry, int* index,
                   std::vector<IconCacheEntry>* cache) {
              // As the console's GetAppIconIndex: each program's icon, as the
              // toolkit finds it, looked up once per fill.
              for (std::size_t i = 0; i < cache->size(); ++i) {
                if ((*cache)[i].path == path) {
                  *entry = (*cache)[i];
                  *index = static_cast<int>(i);
                  return true;
                }
              }
              cache->push_back({platform::ui::ProgramIconSource(path), path});
              *entry = cache->back();
              *index = static_cast<int>(cache->size()) - 1;
              return false;
            },
            ConfigNotify{}) {}
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.title = "Application rules";
    t.pixel_units = true;
    t.cx = 600;
    t.cy = 250;
    t.controls = {{ui::ControlKind::kListView, kListId, "", 0, 0, 600, 250, 0}};
    return t;
  }
  CAppRuleList list;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(kListId, this);
    return TRUE;
  }
};

TEST(AppRuleListUiTest, EditStoresThroughThePageAndTheRowsShowTheirIcons) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedTempPrefix prefix;
    platform::res::InstallResources(ConsoleResourceBundle());
    SetFileDigestProvider(&NoDigests);
    CExternalDispatch external;
    external.Install();
    ListHost* host_ptr = nullptr;
    ListHost host([&](CAppRule& rule, bool adding) {
      CDlgAppRule editor(external);
      ui::PostTask(host_ptr->hwnd(), [&] {
        ASSERT_TRUE(ui::RunLoopForTest([&] { return editor.page_bound(); }, kMaxTurns));
        ui::WebView* view = editor.browser().view();
        ui::RunLoopForTest([&] { return view->document_ready(); }, kMaxTurns);
        ui::gtk::RunPageScriptForTest(*view,
                                      "document.getElementById('action').selectedIndex = 1;"
                                      "document.getElementById('ok').click()");
      });
      return editor.Edit(rule, adding, host_ptr);
    });
    host_ptr = &host;
    ASSERT_TRUE(host.Create(nullptr));
    external.SetMainDialog(&host);

    CAppRule until;
    until.type = kRuleUntil;
    until.filename = "Z:\\usr\\bin\\python3";
    until.till_time = static_cast<std::int32_t>(platform::UnixTimeMs() / 60000 + 1441);
    CAppRule trusted;
    trusted.type = kRuleTrusted;
    trusted.filename = "C:\\Program Files\\Backup\\backup.exe";
    std::vector<CAppRule> rules = {
        RuleOf("C:\\Program Files\\Mail Client\\Bin\\mailclient.exe", 25, kTcpOutgoing, kResponseAllow),
        RuleOf("C:\\Program Files\\Mail Client\\Bin\\mailclient.exe", 110, kTcpOutgoing, kResponseAllow),
        RuleOf("Z:\\usr\\bin\\curl", 443, kTcpOutgoing, kResponsePrompt),
        RuleOf("Z:\\usr\\bin\\ssh", 22, kTcpOutgoing | kTcpIncoming, kResponseDeny),
        until,
        trusted};
    rules[2].limited = 1;
    rules[2].num_conn = 30;
    rules[3].address.SetRange(0x0A000001, 0x0A0000FE);
    ASSERT_TRUE(WriteAppRules(rules, 0));
    ASSERT_TRUE(host.list.Init());
    host.Show(true);
    ui::ListView& view = *host.list.list();
    ASSERT_EQ(view.item_count(), 6);
    // Sorted by file name: backup.exe, curl, mailclient.exe (2), python3, ssh.
    EXPECT_EQ(view.GetItemText(1, 0), "curl");
    EXPECT_EQ(view.GetItemText(1, 4), "Prompt");

    view.SetItemState(1, ui::kStateSelected, ui::kStateSelected);
    EXPECT_TRUE(host.list.EditSelected());
    ASSERT_EQ(view.item_count(), 6);
    EXPECT_EQ(view.GetItemText(1, 0), "curl");
    EXPECT_EQ(view.GetItemText(1, 4), "Deny");
    EXPECT_EQ(view.GetItemText(1, 5), "30");
    for (int row = 0; row < view.item_count(); ++row) EXPECT_GE(view.GetItemImage(row), 0) << row;
    std::vector<CAppRule> stored;
    int keys = 0;
    ASSERT_TRUE(ReadAppRules(&stored, &keys));
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[2].response, kResponseDeny);

    // At the main page's width every column ends inside the list and
    // shows its whole title as GTK measures it, or, where the title is
    // wider than the column's cells, its whole cells (the rate's long
    // title gives way to the names); the paths give way, and show their
    // whole text on hover.
    int right = 0;
    for (int column = 0; column < view.column_count(); ++column) {
      right += view.GetColumnWidth(column);
      int cells = 0;
      for (int row = 0; row < view.item_count(); ++row) cells = std::max(cells, view.CellWidth(row, column));
      EXPECT_GE(view.GetColumnWidth(column), std::min(view.TitleWidth(column), cells))
          << view.column(column).title;
    }
    EXPECT_LE(right, view.rect().width());
    EXPECT_LT(view.GetColumnWidth(6), view.CellWidth(0, 6));
    EXPECT_EQ(ui::gtk::ListCellTooltipForTest(view, 0, 6), view.GetItemText(0, 6));

    view.SetItemState(-1, 0, ui::kStateSelected);
    ui::gtk::PaintForTest(host);
    const auto shot = ui::gtk::SnapshotForTest(host, rlx_test::ShotPath("app_rule_list.png"));
    EXPECT_EQ(shot.width, 600);
    host.DestroyWindow();
    SetFileDigestProvider(nullptr);
  }
  ui::ShutdownUi();
}

}  // namespace
