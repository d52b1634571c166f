// The main window's connection and statistics views and its viewing
// windows on the headless toolkit: the connections view follows the
// engine's connection events (and so does the open Connections window),
// the page's statistics selectors reach the statistics list, and the More
// Information window of the connections list closes through the page's
// fnMoreinfoOK "2".
#include <functional>
#include <string>
#include <vector>

#include "console/main/main_ids.h"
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
    headless::SetFakePage("AppInfo.html", {{"RLX_fnSetApplicationInfoCnts_window"}, {}});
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

}  // namespace
}  // namespace rlx_test
