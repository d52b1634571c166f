// The connection list and the Bandwidth window on GTK, run under a display
// (xvfb-run):
//  - ConnectionListSecond: 5,000 live connections in the list; one
//    iteration is one second of 1,000 traffic events. While monitoring is
//    on the read thread merges them into at most one post per 100 ms
//    (CConnectionPostThrottle), so the list is brought in line with the
//    table ten times, each time after 100 byte counts changed; the toolkit
//    draws a frame after each. The UI thread's time for that second is the
//    CPU column (this thread's CPU time; target: under 100 ms); the wall
//    time also counts the waits for the toolkit's frame clock and for the
//    display server.
//  - ConnectionListUnmerged: the same second without the merging, 1,000
//    single updates (the posting of a link whose monitoring is off).
//  - BandwidthRepaint: one paint of the Bandwidth window with four full
//    graphs (target: under 20 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>

#include "bench/support/bench_prefix.h"
#include "console/controls/connection_list.h"
#include "console/dialogs/dlg_bandwidth.h"
#include "console/framework/dialog.h"
#include "core/stats/bandwidth_history.h"
#include "core/wire/window_messages.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"

namespace {

constexpr int kConnections = 5000;
constexpr int kConnectionList = 1241;

platform::ui::DialogTemplate ListTemplate() {
  platform::ui::DialogTemplate t;
  t.title = "connection list bench";
  t.cx = 500;
  t.cy = 250;
  t.controls = {{platform::ui::ControlKind::kListView, kConnectionList, "", 0, 0, 500, 250, 0}};
  return t;
}

class ListDialog : public CDialog {
 public:
  ListDialog(ConsoleViewServices services, CConnectionMonitoring* monitoring)
      : CDialog(ListTemplate()), connections(std::move(services), monitoring) {}
  CConnectionList connections;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    connections.SubclassDlgItem(kConnectionList, this);
    return TRUE;
  }
};

struct ListRig {
  explicit ListRig(benchmark::State& state) {
    rlx_bench::UseBenchPrefix();
    if (!platform::ui::InitUi()) {
      state.SkipWithError("no display");
      return;
    }
    platform::res::InstallResources(ConsoleResourceBundle());
    for (std::uint32_t id = 1; id <= kConnections; ++id) {
      CConnRecord record(1000 + id % 40, id, 0x0A000000 + id, static_cast<std::uint16_t>(1024 + id % 3000), 2,
                         id * 10ull, 1);
      record.application_path = "C:\\Program Files\\App" + std::to_string(id % 40) + "\\app.exe";
      table.PutConnRecord(record);
    }
    services.connections = &table;
    dialog = std::make_unique<ListDialog>(services, &monitoring);
    dialog->Create();
    dialog->Show(true);
    dialog->connections.ShowView();
    dialog->connections.OnColumnClick(4);  // by traffic: every change moves rows
    platform::ui::gtk::PaintForTest(*dialog);
    ready = true;
  }
  ~ListRig() {
    if (dialog) dialog->DestroyWindow();
    platform::res::InstallResources({});
  }
  // Adds traffic to `count` connections, starting after the last one
  // changed.
  void Traffic(int count, std::uint32_t* next) {
    std::lock_guard lock(table.Lock());
    for (int i = 0; i < count; ++i) {
      CConnRecord record;
      const std::uint32_t id = 1 + (*next)++ % kConnections;
      table.LookupConnection(id, &record);
      record.bytes += 1500;
      table.PutConnRecord(record);
    }
  }

  CConnectionTable table;
  ConsoleViewServices services;
  CConnectionMonitoring monitoring{[](std::int32_t) {}};
  std::unique_ptr<ListDialog> dialog;
  bool ready = false;
};

void ConnectionListSecond(benchmark::State& state) {
  ListRig rig(state);
  if (!rig.ready) return;
  std::uint32_t next = 0;
  for (auto _ : state) {
    for (int post = 0; post < 10; ++post) {
      state.PauseTiming();
      rig.Traffic(100, &next);
      state.ResumeTiming();
      rig.dialog->connections.OnConnectionEvent(kConnectionRefreshAll, 0);
      platform::ui::gtk::PaintForTest(*rig.dialog);
    }
  }
  state.counters["rows"] = rig.dialog->connections.list()->item_count();
}
BENCHMARK(ConnectionListSecond)->Unit(benchmark::kMillisecond)->Iterations(10);

void ConnectionListUnmerged(benchmark::State& state) {
  ListRig rig(state);
  if (!rig.ready) return;
  std::uint32_t next = 0;
  for (auto _ : state) {
    for (int event = 0; event < 1000; ++event) {
      state.PauseTiming();
      const std::uint32_t id = 1 + next % kConnections;
      rig.Traffic(1, &next);
      state.ResumeTiming();
      rig.dialog->connections.OnConnectionEvent(kConnectionUpdated, id);
    }
    platform::ui::gtk::PaintForTest(*rig.dialog);
  }
}
BENCHMARK(ConnectionListUnmerged)->Unit(benchmark::kMillisecond)->Iterations(3);

void BandwidthRepaint(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  if (!platform::ui::InitUi()) {
    state.SkipWithError("no display");
    return;
  }
  {
    std::lock_guard lock(BandwidthLock);
    BandwidthCurrentSlot = 1'773'160'800 / 300;
    for (BandwidthHistory* level : {&History5Min, &History30Min, &History2Hour, &HistoryDaily}) {
      for (int i = 0; i < level->size() + level->extra(); ++i) {
        level->samples(0)[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(100'000 + (i * 7919) % 900'000);
        level->samples(1)[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(50'000 + (i * 104729) % 300'000);
      }
    }
  }
  CDlgBandwidth dialog;
  dialog.Open();
  platform::ui::gtk::PaintForTest(dialog);
  for (auto _ : state) {
    dialog.Invalidate();
    platform::ui::gtk::PaintForTest(dialog);
  }
  dialog.DestroyWindow();
}
BENCHMARK(BandwidthRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
