// The alerts list and the sessions list filled from the stand-in engines:
// a flood of queued alerts drains in bounded polls, and the sessions list
// shows the rows of the connection-state thread. The platform clock is a
// fake one, so a poll's time budget runs out only when a test says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/monitor/conn_table_sessions.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/network_engine_device.h"
#include "platform/base/fake_clock.h"
#include "platform/net/net_tables.h"
#include "platform/net/resolver.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "tests/console/controls/alert_list_test_dialog.h"
#include "tests/support/stand_in_engines.h"

namespace {

// Time moves on by 1 ms each time it is read.
class SteppingClock : public platform::FakeClock {
 public:
  std::uint64_t TickMs() override {
    const std::uint64_t now = FakeClock::TickMs();
    Advance(1);
    return now;
  }
};

void QueueScans(sim::Engines& engines, int count) {
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(engines.Execute("alert scan proto=tcp src=10.0.0." + std::to_string(i % 200 + 1) + " ports=21,22"),
              "ok");
  }
}

class AlertListsIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::InitUi());
    platform::ui::headless::Reset();
    std::filesystem::create_directories(stand_in_.prefix().drive_c() / "Logs");
    ASSERT_TRUE(device_.IsOpen());
    ASSERT_TRUE(dialog_.Create());
    SetMainDialogWindow(dialog_.hwnd());
  }
  void TearDown() override {
    SetMainDialogWindow(platform::ui::kNoWindow);
    dialog_.DestroyWindow();
    platform::ui::ShutdownUi();
    platform::ui::headless::Reset();
  }

  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{clock_};
  platform::FakeNetTables tables_;
  platform::ScopedNetTables scoped_tables_{tables_};
  platform::FakeResolver resolver_;
  platform::ScopedResolver scoped_resolver_{resolver_};
  rlx_test::ScopedStandInEngines stand_in_;
  CInspectDevice device_{kInspectDeviceName};
  rlx_test::RecordingAlertOwner owner_;
  rlx_test::AlertListsDialog dialog_{&owner_, &device_};
};

TEST_F(AlertListsIntegrationTest, AFloodIsTakenInBoundedPollsAndLogged) {
  constexpr int kFlood = 1234;
  QueueScans(stand_in_.engines(), kFlood);
  platform::ui::ListView* list = dialog_.alerts.list();
  // Each poll (each tick of the main dialog's timer) takes at most its bound.
  for (const std::size_t expected : {kMaxAlertsPerPoll, kMaxAlertsPerPoll, std::size_t{234}, std::size_t{0}}) {
    EXPECT_EQ(dialog_.alerts.PollAlerts(), expected);
    EXPECT_TRUE(list->redraw());
  }
  ASSERT_EQ(list->item_count(), kFlood);
  EXPECT_EQ(owner_.counts, (std::vector<int>{0, 500, 1000, kFlood, kFlood}));
  EXPECT_EQ(owner_.counts.back(), kFlood);
  EXPECT_EQ(list->GetItemText(kFlood - 1, kAlertColumnDescription), "TCP Port Scan - 10.0.0.34 ");

  std::ifstream day(stand_in_.prefix().drive_c() / "Logs" / kTodayAlertsLogName, std::ios::binary);
  std::string line;
  int logged = 0;
  while (std::getline(day, line)) logged += line.rfind("Network Control, ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(logged, kFlood);
}

TEST_F(AlertListsIntegrationTest, APollStopsWhenItsTimeIsUpAndTheNextGoesOn) {
  SteppingClock stepping;
  platform::ScopedClock scoped(stepping);
  constexpr int kQueued = 1000;
  QueueScans(stand_in_.engines(), kQueued);
  // The clock is read before each fetch: the time ran out before the poll's
  // bound of alerts, after a first single read and then whole batches.
  const std::size_t first = dialog_.alerts.PollAlerts();
  EXPECT_GT(first, 0u);
  EXPECT_LE(first, 1 + kAlertPollBudgetMs * kAlertFetchBatch);
  EXPECT_LT(first, kMaxAlertsPerPoll);
  EXPECT_EQ((first - 1) % kAlertFetchBatch, 0u);
  std::size_t listed = first;
  for (int tick = 0; tick < kQueued && listed < kQueued; ++tick) listed += dialog_.alerts.PollAlerts();
  EXPECT_EQ(listed, static_cast<std::size_t>(kQueued));
  EXPECT_EQ(dialog_.alerts.list()->item_count(), kQueued);
}

// Batches that do not divide the poll's bound: the alerts fetched past it
// are held and listed first by the next poll. None is lost, none listed
// twice, and the rows keep the engine's order.
TEST_F(AlertListsIntegrationTest, AlertsFetchedPastAPollsBoundAreListedByTheNext) {
  constexpr std::size_t kBatch = 30;
  rlx_test::RecordingAlertOwner owner;
  rlx_test::AlertListsDialog dialog(&owner, &device_, AlertPollLimits{kBatch, kAlertPollBudgetMs});
  ASSERT_TRUE(dialog.Create());
  constexpr int kFlood = 1234;
  QueueScans(stand_in_.engines(), kFlood);
  for (const std::size_t expected :
       {kMaxAlertsPerPoll, kMaxAlertsPerPoll, std::size_t{234}, std::size_t{0}}) {
    EXPECT_EQ(dialog.alerts.PollAlerts(), expected);
  }
  platform::ui::ListView* list = dialog.alerts.list();
  ASSERT_EQ(list->item_count(), kFlood);
  for (int row = 0; row < kFlood; ++row) {
    ASSERT_EQ(list->GetItemText(row, kAlertColumnDescription),
              "TCP Port Scan - 10.0.0." + std::to_string(row % 200 + 1) + " ")
        << row;
  }
  EXPECT_EQ(stand_in_.engines().net().QueuedAlerts(), 0u);
  dialog.DestroyWindow();
}

TEST_F(AlertListsIntegrationTest, TheSessionsListShowsTheRowsOfARefreshOnceInitialised) {
  tables_.AddSocket({6, 0x0A000002, 40000, 0x0A000001, 80, platform::TcpState::kEstablished});
  tables_.AddSocket({17, 0x0A000002, 40001, 0x08080808, 53, platform::TcpState::kUnknown});
  resolver_.SetReverseAnswer(0x0A000001, "router.example");
  CConnTableSessions sessions(&device_);
  ASSERT_EQ(sessions.ConnTableRefresh(), 1);
  platform::ui::ListView* list = dialog_.sessions.list();

  // Not yet initialised: the rows wait.
  dialog_.sessions.Fill(sessions);
  EXPECT_EQ(list->column_count(), 0);
  ASSERT_TRUE(dialog_.sessions.Init());
  ASSERT_EQ(list->column_count(), 4);
  const char* const titles[] = {"Protocol", "Source", "Destination", "State"};
  const int widths[] = {70, 225, 225, 75};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list->column(i).title, titles[i]);
    EXPECT_EQ(list->GetColumnWidth(i), widths[i]);
  }
  dialog_.sessions.Fill(sessions);
  ASSERT_EQ(list->item_count(), 2);
  EXPECT_EQ(list->GetItemText(0, 1), "10.0.0.2:40000");
  EXPECT_EQ(list->GetItemText(0, 2), "10.0.0.1:http(80)");
  EXPECT_EQ(list->GetItemText(1, 0), "UDP");
  EXPECT_EQ(list->GetItemText(1, 3), "REPLIED");

  // The next refresh brings the names and replaces the rows.
  ASSERT_EQ(sessions.ConnTableRefresh(), 1);
  dialog_.sessions.Fill(sessions);
  ASSERT_EQ(list->item_count(), 2);
  EXPECT_EQ(list->GetItemText(0, 2), "router.example (10.0.0.1):http(80)");
  // A second fill without a refresh keeps them.
  dialog_.sessions.Fill(sessions);
  EXPECT_EQ(list->item_count(), 2);
}

}  // namespace
