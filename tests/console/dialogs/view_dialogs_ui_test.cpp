// The Connections window with live rows from the stand-in engines through
// the engine link, and the Bandwidth window over a generated year of
// history and without any, drawn by GTK under Xvfb. The shots go to the
// test's temporary folder (connections.png, bandwidth_year.png,
// bandwidth.png), or to RLX_SHOTS_DIR when set;
// the Reports window (reports.png) and the System Information window of
// this computer (sys_info.png).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>

#include "console/controls/connection_rows.h"
#include "console/dialogs/bandwidth_graph.h"
#include "console/dialogs/dlg_bandwidth.h"
#include "console/dialogs/dlg_connections.h"
#include "console/dialogs/dlg_reports.h"
#include "console/dialogs/dlg_sys_info.h"
#include "core/engine/engine_link.h"
#include "core/stats/bandwidth_history.h"
#include "core/wire/window_messages.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/stand_in_engines.h"
#include "tests/support/ui_display.h"

namespace {

using platform::ui::ListView;

constexpr int kMaxTurns = 20000;

// The main dialog's part: the window the engine link posts to, passing
// connection events on to the open Connections window.
class ForwardingMainWindow : public platform::ui::Window {
 public:
  explicit ForwardingMainWindow(CDlgConnections& connections) : connections_(connections) { Attach(nullptr, nullptr); }
  ~ForwardingMainWindow() override { DestroyWindow(); }
  platform::ui::LResult WindowProc(platform::ui::Message& message) override {
    if (message.id == WM_CONNECTION_EVENT && connections_.exists())
      platform::ui::PostMessage(connections_.hwnd(), message.id, message.wparam, message.lparam);
    return Window::WindowProc(message);
  }

 private:
  CDlgConnections& connections_;
};

// Every column of `list` ends inside it, and the cells of the columns
// `whole` fit their columns as GTK measures their texts (not ellipsized).
void ExpectColumnsInView(ListView& list, std::initializer_list<int> whole, const char* what) {
  int right = 0;
  for (int column = 0; column < list.column_count(); ++column) right += list.GetColumnWidth(column);
  EXPECT_LE(right, list.rect().width()) << what;
  for (int column : whole) {
    for (int row = 0; row < list.item_count(); ++row) {
      EXPECT_GE(list.GetColumnWidth(column), list.CellWidth(row, column))
          << what << " row " << row << ": " << list.GetItemText(row, column);
    }
  }
}

TEST(ViewDialogsUiTest, ConnectionsWindowFollowsTheEnginesConnections) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedStandInEngines stand_in;
    platform::res::InstallResources(ConsoleResourceBundle());
    auto& agent = stand_in.engines().agent();
    agent.AddProcess(501, "C:\\Program Files\\Web Browser\\browser.exe", "C:\\Windows\\explorer.exe");
    agent.AddProcess(620, "C:\\Program Files\\Mail\\mailer.exe", "C:\\Windows\\explorer.exe");
    agent.AddProcess(704, "C:\\Windows\\System32\\svchost.exe", "C:\\Windows\\System32\\services.exe");
    agent.AddProcess(812, "C:\\Program Files\\Chat\\chat.exe", "C:\\Windows\\explorer.exe");

    CConnectionTable table;
    ConsoleViewServices services;
    services.connections = &table;
    services.forget_connection = [](std::uint32_t id) { QueueForgetConnection(id); };
    CConnectionMonitoring monitoring;
    CDlgConnections dialog(services, &monitoring);
    ForwardingMainWindow main_window(dialog);
    EngineLinkSetup setup;
    setup.main_window = main_window.hwnd();
    setup.connections = &table;
    ASSERT_EQ(kEngineConnected, ConnectEngine(setup));
    ASSERT_TRUE(dialog.Open());
    EXPECT_EQ(ConnectionMonitoringValue(), 1);

    auto& engines = stand_in.engines();
    for (const char* line : {"open id=11 pid=501 port=443 addr=93.184.216.34 bytes=1843211",
                             "open id=12 pid=501 port=443 addr=151.101.1.69 bytes=52344",
                             "open id=13 pid=620 port=993 addr=74.125.140.108 bytes=20417",
                             "open id=14 pid=704 proto=1 port=135",
                             "open id=15 pid=812 port=5222 addr=192.0.2.44 bytes=3118",
                             "open id=16 pid=704 proto=4 port=123 addr=192.0.2.123 bytes=96"}) {
      engines.Execute(line);
    }
    ListView* list = dialog.list_ctrl().list();
    ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return list->item_count() == 6; }, kMaxTurns));
    engines.Execute("traffic id=11 port=443 addr=93.184.216.34 bytes=2411533");
    engines.Execute("close id=15 bytes=4000");
    ASSERT_TRUE(platform::ui::RunLoopForTest(
        [&] {
          const int row = FindConnectionRow(*list, 11);
          return list->item_count() == 5 && row >= 0 && list->GetItemText(row, kConnColumnTraffic) == "2,411,533";
        },
        kMaxTurns));
    // At the window's own size: names, addresses, services, protocols,
    // byte counts and process ids whole; the path gives way.
    ExpectColumnsInView(*list, {0, 1, 2, 3, 4, 5}, "connections");
    // Wide enough for every column: the list grows with the window.
    const platform::ui::Rect start = dialog.rect();
    const int list_width = list->rect().width();
    dialog.Move({start.left, start.top, start.left + 760, start.top + 330});
    ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return list->rect().width() == list_width + 760 - start.width(); },
                                             kMaxTurns));
    dialog.list_ctrl().SelectItem(FindConnectionRow(*list, 13), TRUE);
    EXPECT_TRUE(dialog.GetDlgItem(CDlgConnections::IDC_MOREINFO)->enabled());
    EXPECT_TRUE(dialog.GetDlgItem(CDlgConnections::IDC_DISCONNECT)->enabled());
    // The theme fades buttons in when they are enabled: the shot waits for
    // the end of the fade (only the picture depends on it).
    const auto fade_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    platform::ui::RunLoopForTest([&] { return std::chrono::steady_clock::now() > fade_end; }, kMaxTurns);
    platform::ui::gtk::PaintForTest(dialog);
    const auto shot = platform::ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath("connections.png"));
    EXPECT_GT(shot.width, 0);

    platform::ui::SendMessage(dialog.hwnd(), platform::ui::kWmClose);
    platform::ui::RunLoopForTest([&] { return !dialog.exists(); }, kMaxTurns);
    EXPECT_EQ(ConnectionMonitoringValue(), 0);
    ShutdownEngineLink();
    platform::res::InstallResources({});
  }
  platform::ui::ShutdownUi();
}

// A year of traffic with a daily rhythm: busy evenings, quiet nights, a
// busier weekend and a slow rise over the year.
void GenerateYear() {
  std::lock_guard lock(BandwidthLock);
  ResetBandwidthHistory();
  // Tuesday 10 March 2026, 16:40 UTC.
  const std::int64_t now = 1'773'160'800 / 300;
  BandwidthCurrentSlot = static_cast<std::int32_t>(now);
  auto rate = [](std::int64_t slot, double wobble) {
    const double hour = static_cast<double>(slot % 288) / 12.0;
    const double day = static_cast<double>((slot / 288 + 4) % 7);
    const double daily = 0.55 + 0.45 * std::sin((hour - 14.0) * 3.14159 / 12.0);
    const double weekend = day == 0 || day == 6 ? 1.4 : 1.0;
    const double noise = 0.75 + 0.25 * std::sin(static_cast<double>(slot) * wobble);
    return daily * weekend * noise;
  };
  const struct {
    BandwidthHistory* level;
    std::int64_t slots;
  } levels[] = {{&History5Min, 1}, {&History30Min, 6}, {&History2Hour, 24}, {&HistoryDaily, 288}};
  for (const auto& level : levels) {
    for (int i = 0; i < level.level->size() + level.level->extra(); ++i) {
      const std::int64_t slot = now - i * level.slots;
      const double growth = 1.0 + 0.6 * (1.0 - static_cast<double>(i * level.slots) / 105120.0);
      const double in = 900'000.0 * rate(slot, 0.7) * growth;
      const double out = 260'000.0 * rate(slot + 30, 1.3) * growth;
      level.level->samples(0)[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(in);
      level.level->samples(1)[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(out);
    }
  }
}

TEST(ViewDialogsUiTest, BandwidthWindowDrawsAYearOfHistory) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    GenerateYear();
    CDlgBandwidth dialog;
    ASSERT_TRUE(dialog.Open());
    platform::ui::gtk::PaintForTest(dialog);
    const auto shot = platform::ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath("bandwidth_year.png"));
    ASSERT_GT(shot.width, 0);
    // Each graph has green bars just left of its right edge.
    for (int i = 0; i < 4; ++i) {
      const platform::ui::Rect area = dialog.GraphRect(i);
      int green = 0;
      for (int y = area.top; y < area.bottom; ++y) green += shot.At(area.right - 12, y) == 0x00cc00 ? 1 : 0;
      EXPECT_GT(green, 5) << "graph " << i;
    }
    dialog.DestroyWindow();
    std::lock_guard lock(BandwidthLock);
    ResetBandwidthHistory();
  }
  platform::ui::ShutdownUi();
}

// A fresh installation's window: no traffic yet. Each graph keeps its
// frame, axes, smallest scale and time labels and says "No data yet";
// nothing green or blue is drawn.
TEST(ViewDialogsUiTest, BandwidthWindowOfAFreshInstallationShowsEmptyGraphs) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    {
      std::lock_guard lock(BandwidthLock);
      ResetBandwidthHistory();
      BandwidthCurrentSlot = static_cast<std::int32_t>(1'773'160'800 / 300);
    }
    CDlgBandwidth dialog;
    ASSERT_TRUE(dialog.Open());
    platform::ui::gtk::PaintForTest(dialog);
    const auto shot = platform::ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath("bandwidth.png"));
    ASSERT_GT(shot.width, 0);
    for (int i = 0; i < 4; ++i) {
      const platform::ui::Rect area = dialog.GraphRect(i);
      int axis = 0;
      int traffic = 0;
      int text = 0;
      for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
          const std::uint32_t pixel = shot.At(x, y);
          axis += pixel == 0x000000 ? 1 : 0;
          traffic += pixel == 0x00cc00 || pixel == 0x0000ff ? 1 : 0;
          // The grey notice and the grid, darker than the white ground.
          text += pixel != 0xffffff && pixel != 0x000000 ? 1 : 0;
        }
      }
      EXPECT_GT(axis, area.width()) << "graph " << i;
      EXPECT_GT(text, 0) << "graph " << i;
      EXPECT_EQ(traffic, 0) << "graph " << i;
    }
    dialog.DestroyWindow();
  }
  platform::ui::ShutdownUi();
}

TEST(ViewDialogsUiTest, SystemInformationShowsThisComputer) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    platform::res::InstallResources(ConsoleResourceBundle());
    CDlgSysInfo dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.Show(true);
    EXPECT_GT(dialog.address_list().list()->item_count(), 0);  // the loopback address at least
    platform::ui::gtk::PaintForTest(dialog);
    const auto shot = platform::ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath("sys_info.png"));
    EXPECT_GT(shot.width, 0);
    dialog.DestroyWindow();
    platform::res::InstallResources({});
  }
  platform::ui::ShutdownUi();
}

TEST(ViewDialogsUiTest, ReportsShowTheRankedPrograms) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    platform::res::InstallResources(ConsoleResourceBundle());
    StatReportTables tables;
    const struct {
      const char* path;
      std::uint16_t first_port, last_port;
      std::uint32_t first_address, last_address;
      std::int64_t bytes;
      std::int32_t count;
    } programs[] = {
        {"C:\\Program Files\\Web Browser\\browser.exe", 80, 443, 0x5DB8D822, 0x97650145, 48'211'904, 312},
        {"C:\\Program Files\\Mail\\mailer.exe", 993, 993, 0x4A7D8C6C, 0x4A7D8C6C, 3'904'113, 41},
        {"C:\\Windows\\System32\\svchost.exe", 53, 123, 0xC0000235, 0xC000027B, 611'230, 96},
        {"C:\\Program Files\\Chat\\chat.exe", 5222, 5222, 0xC000022C, 0xC000022C, 204'117, 7},
    };
    for (const auto& p : programs) {
      CStatRecord record(p.path);
      record.bits = kProtoTcpOut;
      record.first_port = p.first_port;
      record.last_port = p.last_port;
      record.first_address = p.first_address;
      record.last_address = p.last_address;
      record.bytes = p.bytes;
      record.count = p.count;
      tables.today.records.push_back(record);
    }
    tables.today.shown = 4;
    CDlgReports dialog(kStatModeAppBytes, std::move(tables), nullptr);
    ASSERT_TRUE(dialog.Create());
    dialog.Show(true);
    // At the default size every cell is whole, the address ranges and the
    // paths included.
    ListView& today = *dialog.list(0).list();
    ExpectColumnsInView(today, {0, 1, 2, 3, 4, 5, 6}, "reports");
    dialog.list(0).SelectItem(1, TRUE);
    EXPECT_TRUE(dialog.GetDlgItem(CDlgReports::IDC_MOREINFO)->enabled());
    // The theme fades the button in (only the picture waits for it).
    const auto fade_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    platform::ui::RunLoopForTest([&] { return std::chrono::steady_clock::now() > fade_end; }, kMaxTurns);
    platform::ui::gtk::PaintForTest(dialog);
    const auto shot = platform::ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath("reports.png"));
    EXPECT_GT(shot.width, 0);
    dialog.DestroyWindow();
    platform::res::InstallResources({});
  }
  platform::ui::ShutdownUi();
}

}  // namespace
