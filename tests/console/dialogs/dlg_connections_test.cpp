// The Connections window on the headless toolkit: live rows from the
// connection table's events, the buttons, Disconnect, the layout and the
// shared monitoring.
#include "console/dialogs/dlg_connections.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/controls/connection_rows.h"
#include "core/monitor/connection_events.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "resources/console_resources.h"
#include "tests/core/wire/scripted_processes.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::ListView;

// Runs the dialog over a real connection table. Opened and closed events go through the core's
// handlers, whose context points at the same table the dialog's services use. A connection
// reported before the dialog opens is read from the table; for later ones the tests register the
// dialog's window as the main one and pump the messages. Forgotten ids and monitoring switches are
// recorded in vectors and compared as whole sequences, so order and repeats count too.
constexpr std::uint32_t kTag = 3;

class DlgConnectionsTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    platform::res::InstallResources(ConsoleResourceBundle());
    // The same 100 and tag that Open puts into its events, so the two must change together.
    agent_.Add(100, kTag, rlx_test::Program("C:\\Apps\\web.exe"));
    context_.table = &table_;
    context_.agent = &agent_;
    context_.throttle = &throttle_;
    context_.monitoring_on = [] { return false; };
    throttle_.Start();
  }
  void TearDown() override {
    // Unregistered before the window is destroyed, so nothing is posted to a dead window.
    SetMainDialogWindow(platform::ui::kNoWindow);
    dialog_.DestroyWindow();
    platform::res::InstallResources({});
    rlx_test::UiTest::TearDown();
  }
  // Calling it twice with one id reports the same connection again. The remote address has its
  // first octet in the high byte: 0x0A000001 is 10.0.0.1.
  void Open(std::uint32_t id, std::uint32_t remote) {
    OnConnectionOpened(EngineEvent::Opened(kProtoTcpOut, 80, 100, kTag, remote, id, 10, 1), context_);
  }
  // This and List dereference a control of the dialog, so they need it open.
  bool Enabled(int id) { return dialog_.GetDlgItem(id)->enabled(); }
  ListView& List() { return *dialog_.list_ctrl().list(); }
  ConsoleViewServices Services() {
    ConsoleViewServices services;
    services.connections = &table_;
    services.forget_connection = [this](std::uint32_t id) { forgotten_.push_back(id); };
    return services;
  }

  CConnectionTable table_;
  rlx_test::ScriptedProcesses agent_;
  CConnectionPostThrottle throttle_;
  ConnectionEventContext context_;
  std::vector<std::uint32_t> forgotten_;
  std::vector<std::int32_t> monitoring_values_;
  CConnectionMonitoring monitoring_{[this](std::int32_t on) { monitoring_values_.push_back(on); }};
  // Declared last because its initialiser takes the addresses of table_ and monitoring_; being
  // destroyed first, it never outlives them.
  CDlgConnections dialog_{Services(), &monitoring_};
};

TEST_F(DlgConnectionsTest, AnEmptyTableGivesAnEmptyListWithBothButtonsOff) {
  ASSERT_TRUE(dialog_.Open());
  EXPECT_TRUE(dialog_.visible());
  EXPECT_EQ(List().item_count(), 0);
  EXPECT_EQ(List().column_count(), kConnColumns);
  EXPECT_FALSE(Enabled(CDlgConnections::IDC_DISCONNECT));
  EXPECT_FALSE(Enabled(CDlgConnections::IDC_MOREINFO));
  EXPECT_EQ(monitoring_values_, (std::vector<std::int32_t>{1}));
}

TEST_F(DlgConnectionsTest, RowsFollowTheEventsForwardedToTheWindowAndDisconnectForgetsThem) {
  // Reported before any window is registered, so this row can come only from the table.
  Open(1, 0x0A000001);
  ASSERT_TRUE(dialog_.Open());
  ASSERT_EQ(List().item_count(), 1);
  // The main dialog forwards what the engine posts to it.
  SetMainDialogWindow(dialog_.hwnd());
  Open(2, 0x0A000002);
  Open(1, 0x0A000003);  // reported again: its row changes
  Open(3, 0x0A000004);
  platform::ui::PumpPendingMessages();
  ASSERT_EQ(List().item_count(), 3);
  // Looked up by id, not by position. Both remotes reported for id 1 appear in the one cell.
  EXPECT_EQ(List().GetItemText(FindConnectionRow(List(), 1), kConnColumnAddresses), "10.0.0.1 - 10.0.0.3");

  List().UserClick(0, 0, {}, ListView::Click::kLeft);
  EXPECT_TRUE(Enabled(CDlgConnections::IDC_DISCONNECT));
  EXPECT_TRUE(Enabled(CDlgConnections::IDC_MOREINFO));
  // With ctrl the first row stays selected. Two selected rows can be disconnected together, but
  // More Info needs exactly one.
  List().UserClick(2, 0, {}, ListView::Click::kLeft, /*ctrl=*/true);
  EXPECT_TRUE(Enabled(CDlgConnections::IDC_DISCONNECT));
  EXPECT_FALSE(Enabled(CDlgConnections::IDC_MOREINFO));
  // Read before the click, since the rows are gone afterwards. The ids must be forgotten in row
  // order, 0 and then 2.
  const std::vector<std::uint32_t> chosen = {static_cast<std::uint32_t>(List().GetItemData(0)),
                                             static_cast<std::uint32_t>(List().GetItemData(2))};
  dialog_.Item<platform::ui::Button>(CDlgConnections::IDC_DISCONNECT)->UserClick();
  EXPECT_EQ(List().item_count(), 1);
  EXPECT_EQ(forgotten_, chosen);
  // Three connections less the two chosen: they leave the table as well as the list.
  EXPECT_EQ(table_.size(), 1u);
  EXPECT_FALSE(Enabled(CDlgConnections::IDC_DISCONNECT));
  dialog_.list_ctrl().SelectItem(0, TRUE);  // a selection made by the program
  EXPECT_TRUE(Enabled(CDlgConnections::IDC_MOREINFO));

  // Takes the id from the remaining row, so the test does not depend on how the list orders its
  // rows.
  OnConnectionClosed(EngineEvent::Closed(static_cast<std::uint32_t>(List().GetItemData(0)), 20), context_);
  platform::ui::PumpPendingMessages();
  EXPECT_EQ(List().item_count(), 0);
}

TEST_F(DlgConnectionsTest, EnlargingGrowsTheListAndKeepsTheButtonsAtTheBottomAndDisconnectAtTheRight) {
  ASSERT_TRUE(dialog_.Open());
  const platform::ui::Rect initial = dialog_.rect();
  // The opening size is also the smallest, so the layout is checked by enlarging.
  EXPECT_EQ(dialog_.min_size(), (platform::ui::Size{initial.width(), initial.height()}));
  const platform::ui::Rect list = List().rect();
  const platform::ui::Rect ok = dialog_.GetDlgItem(platform::ui::kIdOk)->rect();
  const platform::ui::Rect disconnect = dialog_.GetDlgItem(CDlgConnections::IDC_DISCONNECT)->rect();
  dialog_.SetRectFromUser({initial.left, initial.top, initial.right + 120, initial.bottom + 80});
  // The list stretches by the whole 120 by 80, while the buttons keep their size: OK moves down
  // 80, Disconnect moves down 80 and right 120.
  EXPECT_EQ(List().rect(), (platform::ui::Rect{list.left, list.top, list.right + 120, list.bottom + 80}));
  EXPECT_EQ(dialog_.GetDlgItem(platform::ui::kIdOk)->rect(),
            (platform::ui::Rect{ok.left, ok.top + 80, ok.right, ok.bottom + 80}));
  EXPECT_EQ(dialog_.GetDlgItem(CDlgConnections::IDC_DISCONNECT)->rect(),
            (platform::ui::Rect{disconnect.left + 120, disconnect.top + 80, disconnect.right + 120,
                                disconnect.bottom + 80}));
}

TEST_F(DlgConnectionsTest, ClosingSwitchesMonitoringOffAndTheWindowCanOpenAgain) {
  ASSERT_TRUE(dialog_.Open());
  // A second user beside the open dialog. Closing the dialog leaves one, so no 0 is recorded until
  // RemoveUser drops the last.
  monitoring_.AddUser();  // the main page's list shows connections too
  dialog_.Item<platform::ui::Button>(platform::ui::kIdOk)->UserClick();
  platform::ui::PumpPendingMessages();
  EXPECT_FALSE(dialog_.exists());
  EXPECT_EQ(monitoring_values_, (std::vector<std::int32_t>{1}));
  monitoring_.RemoveUser();
  EXPECT_EQ(monitoring_values_, (std::vector<std::int32_t>{1, 0}));
  ASSERT_TRUE(dialog_.Open());
  // Closing by window message must release monitoring just as OK does, which adds the second 1, 0
  // pair.
  platform::ui::SendMessage(dialog_.hwnd(), platform::ui::kWmClose);
  platform::ui::PumpPendingMessages();
  EXPECT_FALSE(dialog_.exists());
  EXPECT_EQ(monitoring_values_, (std::vector<std::int32_t>{1, 0, 1, 0}));
}

}  // namespace
