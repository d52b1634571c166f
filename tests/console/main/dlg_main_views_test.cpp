// The main window's connection and statistics views and its viewing
// windows on the headless toolkit: the connections view follows the
// engine's connection events (and so does the open Connections window),
// the page's statistics selectors reach the statistics list, and the More
// Information window of the connections list closes through the page's
// fnMoreinfoOK "2"; the six report commands and System Information run
// their dialogs modally with their content, and OK closes them.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/controls/stat_rows.h"
#include "console/dialogs/dlg_connections.h"
#include "console/dialogs/dlg_reports.h"
#include "console/dialogs/dlg_sys_info.h"
#include "console/main/main_ids.h"
#include "core/stats/stat_stores.h"
#include "core/wire/app_engine_records.h"
#include "core/monitor/conn_record.h"
#include "core/wire/window_messages.h"
#include "tests/console/main/main_test_fixture.h"
#include "tests/support/temp_prefix.h"

namespace rlx_test {
namespace {

namespace headless = platform::ui::headless;

class DlgMainViewsTest : public MainDialogFixture {
 protected:
  void SetUp() override {
    MainDialogFixture::SetUp();
    headless::SetFakePage("AppInfo.html",
                          {{"RLX_fnSetApplicationInfoCnts_window", "RLX_fnSetProgramIcon"}, {}});
    ASSERT_TRUE(Start());
  }
  // Puts connection `id` of `path` into the table and posts its opening as
  // the engine link does.
  void Opened(std::uint32_t id, const std::string& path) {
    CConnRecord record;
    record.connection_id = id;
    record.process_id = 400 + id;
    record.application_path = path;
    record.remote_address = 0x0A000001;
    record.port = 80;
    record.bytes = 1000;
    app_.ConnectionTable.PutConnRecord(record);
    platform::ui::PostMessage(main_->hwnd(), WM_CONNECTION_EVENT, kConnectionOpened, id);
    platform::ui::PumpPendingMessages();
  }
  void Command(int id) {
    platform::ui::PostMessage(main_->hwnd(), platform::ui::kWmCommand, platform::ui::MakeWParam(id, 0));
    platform::ui::PumpPendingMessages();
  }

  // Runs command `id`, which is to run a dialog modally: inside its run
  // `look` sees the newest visible top-level dialog, then OK is pressed.
  // False when no dialog was shown or OK did not close it.
  bool RunModalCommand(int id, const std::function<void(platform::ui::Dialog&)>& look) {
    bool seen = false;
    bool closed_by_ok = true;
    platform::ui::Hwnd shown = platform::ui::kNoWindow;
    int turns_left = 100;
    std::function<void()> watch = [&] {
      if (!platform::ui::IsWindow(shown)) return;
      if (--turns_left > 0) {
        platform::ui::PostTask(main_->hwnd(), watch);
        return;
      }
      closed_by_ok = false;
      platform::ui::PostMessage(shown, platform::ui::kWmClose);
    };
    // Looks for the dialog on each turn of the loop until it is shown (the
    // command runs after this is first posted).
    int looks_left = 100;
    std::function<void()> find = [&] {
      // Handles count up and are never reused: the newest is the dialog.
      for (platform::ui::Hwnd handle = main_->hwnd() + 100000; handle > main_->hwnd(); --handle) {
        auto* dialog = dynamic_cast<platform::ui::Dialog*>(platform::ui::FromHandle(handle));
        if (dialog == nullptr || !dialog->visible() || dialog == main_.get())
          continue;
        seen = true;
        shown = handle;
        look(*dialog);
        platform::ui::PostMessage(shown, platform::ui::kWmCommand, platform::ui::MakeWParam(platform::ui::kIdOk, 0));
        watch();
        return;
      }
      if (--looks_left > 0) platform::ui::PostTask(main_->hwnd(), find);
    };
    platform::ui::PostTask(main_->hwnd(), find);
    Command(id);  // returns when the dialog's run has ended
    return seen && closed_by_ok && !platform::ui::IsWindow(shown);
  }

  ScopedTempPrefix prefix_;
};

TEST_F(DlgMainViewsTest, ConnectionEventsFillTheShownViewAndTheConnectionsWindow) {
  // Hidden, the list ignores the events.
  Opened(1, "C:\\Apps\\alpha.exe");
  EXPECT_EQ(main_->ListForView(1)->item_count(), 0);

  main_->ChangeCtrlType("0");
  main_->ChangeCtrlType("1");
  ASSERT_TRUE(main_->connection_list().live());
  EXPECT_EQ(main_->ListForView(1)->item_count(), 1);  // refilled from the table
  Opened(2, "C:\\Apps\\beta.exe");
  EXPECT_EQ(main_->ListForView(1)->item_count(), 2);

  const std::size_t boxes = headless::MessageBoxes().size();
  Command(ID_CONNECTIONS);
  ASSERT_TRUE(main_->connections_window().exists());
  EXPECT_TRUE(main_->connections_window().visible());
  platform::ui::ListView* window_list = main_->connections_window().list_ctrl().list();
  ASSERT_NE(window_list, nullptr);
  EXPECT_EQ(window_list->item_count(), 2);
  // Both follow the next event: the main window forwards it.
  Opened(3, "C:\\Apps\\gamma.exe");
  EXPECT_EQ(main_->ListForView(1)->item_count(), 3);
  EXPECT_EQ(window_list->item_count(), 3);

  // Leaving the view empties the list; the window keeps following.
  main_->ChangeCtrlType("0");
  EXPECT_FALSE(main_->connection_list().live());
  Opened(4, "C:\\Apps\\delta.exe");
  EXPECT_EQ(main_->ListForView(1)->item_count(), 0);
  EXPECT_EQ(window_list->item_count(), 4);

  Command(ID_BANDWIDTH);
  EXPECT_TRUE(main_->bandwidth_window().exists());
  EXPECT_EQ(headless::MessageBoxes().size(), boxes);  // the windows open, no box says otherwise
}

// A connection disconnected in one view leaves the other one too: both
// list the same table, from which the disconnected connection is gone.
TEST_F(DlgMainViewsTest, ADisconnectedConnectionLeavesBothViews) {
  main_->ChangeCtrlType("1");
  for (std::uint32_t id : {1u, 2u, 3u}) Opened(id, "C:\\Apps\\app" + std::to_string(id) + ".exe");
  Command(ID_CONNECTIONS);
  platform::ui::ListView* view_list = main_->ListForView(1);
  platform::ui::ListView* window_list = main_->connections_window().list_ctrl().list();
  ASSERT_NE(window_list, nullptr);
  ASSERT_EQ(view_list->item_count(), 3);
  ASSERT_EQ(window_list->item_count(), 3);
  auto listed = [](platform::ui::ListView* list, std::uint32_t id) { return list->FindItemByData(id) >= 0; };

  // The Connections window's Disconnect.
  window_list->SetItemState(window_list->FindItemByData(1), platform::ui::kStateSelected, platform::ui::kStateSelected);
  platform::ui::PostMessage(main_->connections_window().hwnd(), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(CDlgConnections::IDC_DISCONNECT, platform::ui::kBnClicked));
  platform::ui::PumpPendingMessages();
  EXPECT_FALSE(listed(window_list, 1));
  EXPECT_FALSE(listed(view_list, 1));

  // The view's own Disconnect.
  view_list->SetItemState(view_list->FindItemByData(2), platform::ui::kStateSelected, platform::ui::kStateSelected);
  main_->connection_list().DisconnectSelected();
  platform::ui::PumpPendingMessages();
  EXPECT_FALSE(listed(view_list, 2));
  EXPECT_FALSE(listed(window_list, 2));
  EXPECT_TRUE(listed(view_list, 3));
  EXPECT_TRUE(listed(window_list, 3));
}

TEST_F(DlgMainViewsTest, StatisticsSelectorsReloadTheListAndClearTheInformationBox) {
  main_->ChangeCtrlType("0");
  main_->ChangeCtrlType("3");
  ASSERT_TRUE(main_->stats_list().filled());
  EXPECT_TRUE(main_->ListForView(3)->visible());
  const auto cleared = std::vector<std::string>{"0", "1", ""};
  const std::size_t calls = CallsOf("RLX_fnSetApplicationInfoCnts").size();

  struct Step {
    bool type;  // ChangeRptStatsDataType, else ChangeRptStatsPeriod
    std::uint16_t index;
    int mode;
    int days;
    bool reloaded;
  };
  const Step steps[] = {
      {true, 2, kStatModeRemoteBytes, 1, true},   {false, 1, kStatModeRemoteBytes, 7, true},
      {false, 1, kStatModeRemoteBytes, 7, false}, {true, 7, kStatModeRemoteBytes, 7, false},
      {false, 3, kStatModeRemoteBytes, 7, false}, {true, 1, kStatModeAppRefusals, 7, true},
      {false, 2, kStatModeAppRefusals, 30, true},
  };
  std::size_t expected_calls = calls;
  for (const Step& step : steps) {
    if (step.type) {
      main_->ChangeRptStatsDataType(step.index);
    } else {
      main_->ChangeRptStatsPeriod(step.index);
    }
    const std::string what = (step.type ? "type " : "period ") + std::to_string(step.index);
    EXPECT_EQ(main_->stats_list().mode(), step.mode) << what;
    EXPECT_EQ(main_->stats_list().days(), step.days) << what;
    if (step.reloaded) ++expected_calls;
    const auto page_calls = CallsOf("RLX_fnSetApplicationInfoCnts");
    ASSERT_EQ(page_calls.size(), expected_calls) << what;
    if (step.reloaded) {
      EXPECT_EQ(page_calls.back(), cleared) << what;
    }
  }
  EXPECT_FALSE(main_->stats_list().remote_layout());
}

TEST_F(DlgMainViewsTest, MoreInformationOfTheConnectionsListClosesThroughFnMoreinfoOK) {
  main_->ChangeCtrlType("1");
  Opened(7, "C:\\Apps\\alpha.exe");
  ASSERT_EQ(main_->ListForView(1)->item_count(), 1);
  main_->ListForView(1)->SetItemState(0, platform::ui::kStateSelected, platform::ui::kStateSelected);
  CDlgAppInfo& info = main_->connection_list().more_info();
  bool closed_by_page = true;
  // Should the page's call not close the window, it is closed after a
  // bounded number of message turns, so that the test still ends.
  int turns_left = 100;
  std::function<void()> watch = [&] {
    if (!info.exists()) return;
    if (--turns_left > 0) {
      platform::ui::PostTask(main_->hwnd(), watch);
      return;
    }
    closed_by_page = false;
    platform::ui::PostMessage(info.hwnd(), platform::ui::kWmClose);
  };
  // Inside the dialog's modal run: the page's OK with call type "2".
  platform::ui::PostTask(main_->hwnd(), [&] {
    platform::ui::RunLoopUntil([&] { return info.browser().view() != nullptr; });
    // "1" belongs to the prompt and leaves this window open.
    headless::PageCallsExternal(*info.browser().view(), "fnMoreinfoOK", {headless::Str("1")});
    platform::ui::PumpPendingMessages();
    ASSERT_TRUE(info.exists());
    headless::PageCallsExternal(*info.browser().view(), "fnMoreinfoOK", {headless::Str("2")});
    watch();
  });
  EXPECT_TRUE(main_->connection_list().ShowMoreInfo());  // returns when the window has closed
  platform::ui::PumpPendingMessages();
  EXPECT_TRUE(closed_by_page);
  EXPECT_FALSE(info.exists());
}

TEST_F(DlgMainViewsTest, ReportCommandsAndSystemInformationRunTheirDialogsModally) {
  const std::size_t boxes = headless::MessageBoxes().size();  // the start-up's, without engines
  ResetStatistics();
  AddTrafficSample("C:\\Apps\\web.exe", kProtoTcpOut, 0x0A000001, 80, 5000, 1);
  AddTrafficSample("C:\\Apps\\mail.exe", kProtoTcpOut, 0x0A000002, 25, 700, 1);
  const struct {
    int command;
    int mode;
    int rows_today;  // the stores hold traffic and connections, no refusals
  } reports[] = {
      {ID_REPORT_APP_BYTES, kStatModeAppBytes, 2},
      {ID_REPORT_APP_CONNECTIONS, kStatModeAppConnections, 2},
      {ID_REPORT_APP_REFUSALS, kStatModeAppRefusals, 0},
      {ID_REPORT_REMOTE_BYTES, kStatModeRemoteBytes, 2},
      {ID_REPORT_REMOTE_CONNECTIONS, kStatModeRemoteConnections, 2},
      {ID_REPORT_REMOTE_REFUSALS, kStatModeRemoteRefusals, 0},
  };
  for (const auto& report : reports) {
    const std::string what = "command " + std::to_string(report.command);
    const bool remote = IsRemoteStatMode(report.mode);
    EXPECT_TRUE(RunModalCommand(report.command, [&](platform::ui::Dialog& dialog) {
      auto* reports_dialog = dynamic_cast<CDlgReports*>(&dialog);
      ASSERT_NE(reports_dialog, nullptr) << what;
      EXPECT_EQ(dialog.text(), platform::res::LoadString(CDlgReports::TitleOf(report.mode))) << what;
      platform::ui::ListView* today = reports_dialog->list(0).list();
      ASSERT_NE(today, nullptr) << what;
      EXPECT_EQ(today->column_count(), remote ? kStatRemoteColumns : kStatAppColumns) << what;
      ASSERT_EQ(today->item_count(), report.rows_today) << what;
      std::vector<std::string> names;
      for (int row = 0; row < today->item_count(); ++row)
        names.push_back(today->GetItemText(row, remote ? 0 : kStatColumnPath));
      std::sort(names.begin(), names.end());
      const std::vector<std::string> remotes = {"10.0.0.1", "10.0.0.2"};
      const std::vector<std::string> programs = {"C:\\Apps\\mail.exe", "C:\\Apps\\web.exe"};
      if (report.rows_today > 0) {
        EXPECT_EQ(names, remote ? remotes : programs) << what;
      }
    })) << what;
  }

  EXPECT_TRUE(RunModalCommand(ID_APP_ABOUT, [&](platform::ui::Dialog& dialog) {
    ASSERT_NE(dynamic_cast<CDlgSysInfo*>(&dialog), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(CDlgSysInfo::IDC_VERSION)->text(),
              "Version: " + platform::res::ProgramVersion().file_version_text);
    EXPECT_EQ(dialog.GetDlgItem(CDlgSysInfo::IDC_WINDOWS)->text().rfind("Windows version: Windows ", 0), 0u);
  }));
  EXPECT_EQ(headless::MessageBoxes().size(), boxes);
  ResetStatistics();
}

}  // namespace
}  // namespace rlx_test
