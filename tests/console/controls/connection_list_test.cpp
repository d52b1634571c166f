// The main page's connection list on the headless toolkit, fed through the
// connection table's own event handlers: rows follow opens, traffic and
// closes, the sort keys, the context menu, the page texts and the shared
// monitoring.
#include "console/controls/connection_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/controls/connection_rows.h"
#include "core/monitor/connection_events.h"
#include "platform/res/resource_bundle.h"
#include "resources/console_resources.h"
#include "tests/console/controls/views_test_dialog.h"
#include "tests/core/wire/scripted_processes.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::ListView;
namespace headless = platform::ui::headless;

// Given both to the scripted processes and to the opened events, so that pid and tag agree on the
// two sides.
constexpr std::uint32_t kTag = 3;
// The flag of a connection that has a remote end. Opening with 0 instead makes a listening socket,
// which shows "listening" in place of address and port.
constexpr std::uint16_t kRemoteEnd = 1;

// An event passes through the connection table's handlers, which change recorded_.table at once
// and post a message; the rows follow only when Pump delivers it. Tests use the gap between the
// two to have the table and the rows disagree.
class ConnectionListTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    platform::res::InstallResources(ConsoleResourceBundle());
    // Pids 200 and 300 run programs whose file names differ only in case and whose folders differ,
    // which the sort tests need. Pid 400, used in the long ordering test, is not known to the
    // agent.
    agent_.Add(100, kTag, rlx_test::Program("C:\\Apps\\beta.exe"));
    agent_.Add(200, kTag, rlx_test::Program("C:\\Apps\\alpha.exe"));
    agent_.Add(300, kTag, rlx_test::Program("C:\\Other\\Alpha.exe"));
    context_.table = &recorded_.table;
    context_.agent = &agent_;
    context_.throttle = &throttle_;
    context_.monitoring_on = [] { return false; };  // every change posted at once
    // The context points to the throttle and the handlers post through that context, so it is
    // started before the first event.
    throttle_.Start();
    ASSERT_TRUE(dialog_.Create());
    // Borrowed from the dialog and there only once the dialog has been created, hence the check
    // that follows.
    list_ = dialog_.connections.list();
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    platform::res::InstallResources({});
    rlx_test::UiTest::TearDown();
  }

  // Opens an outgoing TCP connection. The remote address is a number with its first part in the
  // highest byte, so 0x0A000001 is 10.0.0.1. Calling it again with a known id reports the same
  // connection once more.
  void Open(std::uint32_t id, std::uint32_t pid, std::uint32_t remote, std::uint16_t port, std::uint64_t bytes,
            std::uint16_t flags = kRemoteEnd) {
    OnConnectionOpened(EngineEvent::Opened(kProtoTcpOut, port, pid, kTag, remote, id, bytes, flags), context_);
  }
  void Pump() { platform::ui::PumpPendingMessages(); }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < list_->item_count(); ++row) texts.push_back(list_->GetItemText(row, column));
    return texts;
  }
  std::vector<std::string> Pids() { return Column(kConnColumnPid); }

  // Stands before dialog_ because the dialog is built from it and must be destroyed before it.
  rlx_test::RecordedServices recorded_;
  rlx_test::ScriptedProcesses agent_;
  CConnectionPostThrottle throttle_;
  ConnectionEventContext context_;
  rlx_test::ViewsDialog dialog_{recorded_};
  ListView* list_ = nullptr;
};

TEST_F(ConnectionListTest, RowsFollowOpensTrafficAndClosesWhileTheViewIsShown) {
  dialog_.connections.ShowView();
  ASSERT_EQ(list_->column_count(), kConnColumns);
  EXPECT_EQ(list_->column(kConnColumnTraffic).title, "Traffic (in bytes)");
  Open(5, 100, 0x0A000001, 80, 1000);
  Open(6, 200, 0, 0, 0, 0);  // a listening socket
  Pump();
  ASSERT_EQ(list_->item_count(), 2);
  Open(5, 100, 0x0A000003, 81, 2'500'000);  // the same connection reported again
  OnConnectionTraffic(EngineEvent::Traffic(0, 0, 6, 4096), context_);
  Pump();
  ASSERT_EQ(list_->item_count(), 2);
  // Rows are looked up by connection id, since their position depends on the sort order.
  const int row5 = FindConnectionRow(*list_, 5);
  const int row6 = FindConnectionRow(*list_, 6);
  EXPECT_EQ(list_->GetItemText(row5, kConnColumnApplication), "beta.exe");
  // The two reports for connection 5 are merged into a range from the lowest to the highest
  // address; the ports 80 and 81 are joined in the same way.
  EXPECT_EQ(list_->GetItemText(row5, kConnColumnAddresses), "10.0.0.1 - 10.0.0.3");
  EXPECT_EQ(list_->GetItemText(row5, kConnColumnServices), "80 - 81");
  // The byte count is a total that replaces the old one. Adding it to the first 1000 would have
  // given 2,501,000.
  EXPECT_EQ(list_->GetItemText(row5, kConnColumnTraffic), "2,500,000");
  EXPECT_EQ(list_->GetItemText(row5, kConnColumnPath), "C:\\Apps\\beta.exe");
  EXPECT_EQ(list_->GetItemText(row6, kConnColumnAddresses), "listening");
  EXPECT_EQ(list_->GetItemText(row6, kConnColumnServices), "listening");
  EXPECT_EQ(list_->GetItemText(row6, kConnColumnTraffic), "4,096");
  EXPECT_EQ(list_->GetItemText(row6, kConnColumnPid), "200");
  // One image per program.
  EXPECT_EQ(list_->image_list()->count(), 2);

  // The close is handled like the other events: the row goes only after the next Pump.
  OnConnectionClosed(EngineEvent::Closed(5, 2'600'000), context_);
  Pump();
  EXPECT_EQ(Pids(), (std::vector<std::string>{"200"}));
}

TEST_F(ConnectionListTest, AnOpenQueuedBeforeTheViewWasFilledUpdatesItsRow) {
  Open(5, 100, 0x0A000001, 80, 10);  // posted, not yet delivered
  dialog_.connections.ShowView();     // reads the table: row for 5
  ASSERT_EQ(list_->item_count(), 1);
  Pump();  // the queued open arrives for a listed connection
  EXPECT_EQ(list_->item_count(), 1);
  // The same event once more, now without the queue. An open for a listed connection must update
  // its row and never add a second one.
  dialog_.connections.OnConnectionEvent(kConnectionOpened, 5);
  EXPECT_EQ(list_->item_count(), 1);
}

TEST_F(ConnectionListTest, AMergedRefreshKeepsTheChosenConnectionSelected) {
  Open(1, 100, 0x0A000001, 80, 10);
  Open(2, 200, 0x0A000002, 80, 10);
  dialog_.connections.ShowView();
  // Connection 1 belongs to beta.exe, which sorts after alpha.exe, so it stands in row 1 for now.
  const int row = FindConnectionRow(*list_, 1);
  dialog_.connections.SelectItem(row, TRUE);
  Open(3, 300, 0x0A000003, 80, 10);
  // Called directly while the open of connection 3 is still queued. The refresh reads the table,
  // so the third row is there without a Pump.
  dialog_.connections.OnConnectionEvent(kConnectionRefreshAll, 0);
  ASSERT_EQ(list_->item_count(), 3);
  ASSERT_EQ(list_->selected_count(), 1);
  // The new Alpha.exe sorts before beta.exe and pushes connection 1 from row 1 to row 2. The
  // selection has to follow the connection id in the item data, not the row number.
  EXPECT_EQ(list_->GetItemData(list_->GetNextSelected()), 1u);
}

TEST_F(ConnectionListTest, EventsWhileAnotherViewIsShownChangeNothingAndReturningRefills) {
  dialog_.connections.ShowView();
  Open(5, 100, 0x0A000001, 80, 10);
  Pump();
  dialog_.connections.HideView();
  EXPECT_FALSE(list_->visible());
  // Hiding empties the list, so there are no stale rows to bring up to date later.
  EXPECT_EQ(list_->item_count(), 0);
  Open(6, 200, 0x0A000002, 80, 10);
  Pump();
  EXPECT_EQ(list_->item_count(), 0);
  // A hidden view still answers the event with 1, but takes no row from it.
  EXPECT_EQ(dialog_.connections.OnConnectionEvent(kConnectionOpened, 6), 1);
  dialog_.connections.ShowView();
  EXPECT_TRUE(list_->visible());
  // Showing the view again reads the whole table, which also holds connection 6 that was opened
  // while it was hidden.
  EXPECT_EQ(list_->item_count(), 2);
}

// Traffic shows how ties are broken. Ascending it is 10, 50, 900, 900 bytes, and the two with 900
// stay in name order, the one in C:\Apps first. Descending they come to the top but keep that
// order between themselves.
TEST_F(ConnectionListTest, SortKeysAndDirections) {
  Open(1, 100, 0x0A000005, 443, 50);   // beta.exe
  Open(2, 200, 0x0A000001, 25, 900);   // alpha.exe
  Open(3, 300, 0x0A000003, 80, 900);   // Alpha.exe in another folder
  Open(4, 200, 0, 0, 10, 0);           // alpha.exe listening
  Pump();
  dialog_.connections.ShowView();
  // The clicks build on each other, so their order matters. A click on the current column turns
  // the sign of the key, and a click on another column starts it ascending. The list begins on the
  // first column ascending, so the first click gives -1.
  const struct {
    int column;
    int key;
    std::vector<std::string> pids;
  } clicks[] = {
      // Name order: file names without case, then paths; the same path
      // puts the listening socket first.
      {kConnColumnApplication, -1, {"100", "300", "200", "200"}},
      {kConnColumnPid, 6, {"100", "200", "200", "300"}},
      // Equal pids: the name order reversed (and ties within a program
      // never reversed).
      {kConnColumnPid, -6, {"300", "200", "200", "100"}},
      {kConnColumnAddresses, 2, {"200", "200", "300", "100"}},
      {kConnColumnTraffic, 5, {"200", "100", "200", "300"}},
      {kConnColumnTraffic, -5, {"200", "300", "100", "200"}},
      // Path: the name order whatever the direction.
      {kConnColumnPath, 7, {"200", "200", "300", "100"}},
      {kConnColumnPath, -7, {"200", "200", "300", "100"}},
  };
  // Before any click: the first column ascending.
  EXPECT_EQ(Pids(), (std::vector<std::string>{"200", "200", "300", "100"}));
  // Both first rows have pid 200, so only the address tells that the listening socket is the upper
  // one.
  EXPECT_EQ(Column(kConnColumnAddresses)[0], "listening");
  for (const auto& click : clicks) {
    dialog_.connections.OnColumnClick(click.column);
    EXPECT_EQ(dialog_.connections.sort_key(), click.key);
    EXPECT_EQ(Pids(), click.pids) << "key " << click.key;
  }
}

// Rows are placed one at a time or merged back in after a refresh; after
// any mix of traffic, opens and closes they must stand exactly as a full
// sort of the table would put them (ties by connection id), and the chosen
// connection must stay chosen wherever it moves.
TEST_F(ConnectionListTest, RowsStayInOrderAndChosenAsEventsAndRefreshesMoveThem) {
  // The remainders leave few distinct pids, addresses, ports and byte counts, so that many rows
  // tie in every column. Every ninth connection is a listening socket.
  for (std::uint32_t id = 1; id <= 40; ++id)
    Open(id, 100 * (id % 4 + 1), 0x0A000000 + id % 7, static_cast<std::uint16_t>(80 + id % 5), id % 6 * 100,
         id % 9 == 0 ? 0 : kRemoteEnd);
  dialog_.connections.ShowView();
  dialog_.connections.SelectItem(FindConnectionRow(*list_, 7), TRUE);
  // Sorts a copy of the table from scratch with the current key and serves as the yardstick for
  // the rows. It uses the same CompareConnections as its measure, so it checks the placing of rows
  // and not the comparison itself.
  const auto expected_order = [this] {
    std::vector<CConnRecord> records;
    recorded_.table.ForEach([&](const CConnRecord& record) { records.push_back(record); });
    const int key = dialog_.connections.sort_key();
    std::sort(records.begin(), records.end(), [key](const CConnRecord& a, const CConnRecord& b) {
      const int order = CompareConnections(a, b, key);
      // std::sort does not keep the order of equal elements, so ties need the id to give one
      // definite result.
      return order != 0 ? order < 0 : a.connection_id < b.connection_id;
    });
    std::vector<std::uint32_t> ids;
    for (const CConnRecord& record : records) ids.push_back(record.connection_id);
    return ids;
  };
  const auto shown_order = [this] {
    std::vector<std::uint32_t> ids;
    for (int row = 0; row < list_->item_count(); ++row) ids.push_back(static_cast<std::uint32_t>(list_->GetItemData(row)));
    return ids;
  };
  // A fixed seed gives the same run of changes each time, so a failure can be repeated from the
  // key and step in its message.
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t bound) {
    // Unsigned arithmetic wraps round by rule, so the overflow is harmless. The low bits of such a
    // generator repeat quickly, which is why the next line drops eight of them. The result lies in
    // 0 to bound - 1, and the bound must not be 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  // The first id not yet used. It only grows, so the id of a closed connection is never given out
  // again.
  std::uint32_t next_id = 41;
  // Traffic and pid come twice in a row, so they are tested in both directions; the other columns
  // are tested ascending.
  for (const int column : {kConnColumnTraffic, kConnColumnTraffic, kConnColumnPid, kConnColumnPid,
                           kConnColumnAddresses, kConnColumnServices, kConnColumnApplication}) {
    dialog_.connections.OnColumnClick(column);
    for (int step = 0; step < 12; ++step) {
      // Steps 2, 5, 8 and 11 bring their changes in by one refresh, the others by separate
      // messages.
      const bool merged = step % 3 == 2;
      // Traffic on a few connections (queued while the refresh is merged).
      for (int change = 0; change < 5; ++change) {
        CConnRecord record;
        // Gives an id from 1 to next_id - 1. It may have been closed already, in which case the
        // lookup fails and the change is left out.
        const std::uint32_t id = 1 + next(next_id - 1);
        if (!recorded_.table.LookupConnection(id, &record)) continue;
        if (merged) {
          // Written straight into the table, past the handlers, so no message is posted and only
          // the refresh below can show it.
          record.bytes += next(3) * 100;
          recorded_.table.PutConnRecord(record);
        } else {
          // The event carries the new total, hence the old bytes plus 0, 100 or 200.
          OnConnectionTraffic(EngineEvent::Traffic(0, 0, id, record.bytes + next(3) * 100), context_);
        }
      }
      // True for steps 1, 5 and 9. Step 5 is also a merged one, so both ways of removing a
      // connection are used.
      if (step % 4 == 1) {
        const std::uint32_t gone = 1 + next(next_id - 1);
        // Connection 7 is the selected one and must survive, or the selection checks would have
        // nothing to find.
        if (gone != 7) {
          if (merged) {
            recorded_.table.Remove(gone);
          } else {
            OnConnectionClosed(EngineEvent::Closed(gone, 0), context_);
          }
        }
        // In a merged step this open stays queued while the refresh already lists the connection.
        // The Pump of the next step then delivers it for a row that exists.
        Open(next_id, 100 * (next_id % 4 + 1), 0x0A000000 + next_id % 7, 80, next(6) * 100);
        ++next_id;
      }
      if (merged) {
        dialog_.connections.OnConnectionEvent(kConnectionRefreshAll, 0);
      } else {
        Pump();
      }
      const std::string where = "key " + std::to_string(dialog_.connections.sort_key()) + " step " +
                                std::to_string(step);
      ASSERT_EQ(shown_order(), expected_order()) << where;
      ASSERT_EQ(list_->selected_count(), 1) << where;
      EXPECT_EQ(list_->GetItemData(list_->GetNextSelected()), 7u) << where;
    }
  }
}

TEST_F(ConnectionListTest, RowsWhoseConnectionLeftTheTableDoNotDisturbTheSort) {
  Open(1, 100, 0x0A000005, 443, 50);
  Open(2, 200, 0x0A000001, 25, 900);
  Open(3, 300, 0x0A000003, 80, 900);
  dialog_.connections.ShowView();
  recorded_.table.Remove(2);  // gone from the table, its close not yet delivered
  // The first click sorts by traffic ascending and the second descending, both with a row whose
  // record can no longer be looked up.
  dialog_.connections.OnColumnClick(kConnColumnTraffic);
  dialog_.connections.OnColumnClick(kConnColumnTraffic);
  // The row without a record stays until its close is delivered; sorting must neither drop it nor
  // stumble over it.
  EXPECT_EQ(list_->item_count(), 3);
}

TEST_F(ConnectionListTest, DisconnectFromTheMenuRemovesTheSelectedRowsAndForgetsThem) {
  for (std::uint32_t id = 1; id <= 4; ++id) Open(id, 100, 0x0A000000 + id, 80, id);
  dialog_.connections.ShowView();
  // The choice is queued although the item will be disabled, so the four rows left afterwards show
  // that a disabled item does nothing.
  headless::QueueMenuChoice(ID_CONNECTION_DISCONNECT);
  dialog_.connections.OnContextMenu();  // nothing selected: both items off
  ASSERT_EQ(headless::ShownMenus().size(), 1u);
  for (const auto& item : headless::ShownMenus()[0].items) EXPECT_FALSE(item.enabled) << item.text;
  EXPECT_EQ(list_->item_count(), 4);

  std::vector<std::uint32_t> chosen;
  // Row 1 is left out, so the selection has a gap. A removal that went on with the old row numbers
  // after deleting row 0 would hit the wrong rows.
  for (int row : {0, 2, 3}) {
    dialog_.connections.SelectItem(row, TRUE);
    chosen.push_back(static_cast<std::uint32_t>(list_->GetItemData(row)));
  }
  headless::QueueMenuChoice(ID_CONNECTION_DISCONNECT);
  dialog_.connections.OnContextMenu();
  ASSERT_EQ(headless::ShownMenus().size(), 2u);
  EXPECT_EQ(headless::ShownMenus()[1].items.at(0).text, "Disconnect");
  EXPECT_TRUE(headless::ShownMenus()[1].items.at(0).enabled);
  EXPECT_TRUE(headless::ShownMenus()[1].items.at(1).enabled);
  EXPECT_EQ(list_->item_count(), 1);
  // The ids were collected from the top row down, and the service must have been told of them in
  // that same order.
  EXPECT_EQ(recorded_.forgotten, chosen);
  EXPECT_EQ(recorded_.table.size(), 1u);
}

TEST_F(ConnectionListTest, PageTextsFollowTheSelectionAndTheKeys) {
  dialog_.connections.ShowView();
  EXPECT_EQ(dialog_.connections.GetSelectedInfoText().text, kConnectionListEmptyText);
  Open(1, 100, 0x0A000001, 80, 1);
  Open(2, 200, 0x0A000002, 80, 1);
  Pump();
  PageInfoText text = dialog_.connections.GetSelectedInfoText();
  // There are rows now but none is selected, which gives a different text from that of an empty
  // list.
  EXPECT_EQ(text.text, kSelectConnectionText);
  EXPECT_FALSE(text.has_status);

  dialog_.connections.SelectItem(0, TRUE);  // alpha.exe (sorted by name)
  text = dialog_.connections.GetSelectedInfoText();
  EXPECT_TRUE(text.has_status);
  EXPECT_EQ(text.status, "2");
  EXPECT_EQ(text.text, "C:\\Apps\\alpha.exe|1.0|Maker|Unknown|Described^");
  // Row 0 is selected and has nothing above it, so Up gives an empty text; Down gives the text of
  // beta.exe in the next row.
  EXPECT_EQ(dialog_.connections.OnKeyDown(platform::ui::kVkUp).text, "");
  EXPECT_EQ(dialog_.connections.OnKeyDown(platform::ui::kVkDown).text.substr(0, 17), "C:\\Apps\\beta.exe|");
  // Moves the selection to the last row by hand, where Down has no further row and again gives an
  // empty text.
  dialog_.connections.SelectItem(0, FALSE);
  dialog_.connections.SelectItem(1, TRUE);
  EXPECT_EQ(dialog_.connections.OnKeyDown(platform::ui::kVkDown).text, "");
}

TEST_F(ConnectionListTest, MonitoringStaysOnWhileAnyViewShowsConnections) {
  dialog_.connections.ShowView();
  // Monitoring is shared by count: the shown view is the first user and this is the second. Only
  // the step from none to one switches it on, so no second 1 is recorded.
  dialog_.monitoring.AddUser();  // the Connections window opens
  dialog_.connections.HideView();
  EXPECT_EQ(recorded_.monitoring, (std::vector<std::int32_t>{1}));
  dialog_.connections.ShowView();
  dialog_.monitoring.RemoveUser();  // the window closes
  EXPECT_EQ(recorded_.monitoring, (std::vector<std::int32_t>{1}));
  // The view is the last user left, so this switches monitoring off. Hiding it once more must not
  // give up a use that it no longer has, so just one 0 is recorded.
  dialog_.connections.HideView();
  dialog_.connections.HideView();
  EXPECT_EQ(recorded_.monitoring, (std::vector<std::int32_t>{1, 0}));
}

}  // namespace
