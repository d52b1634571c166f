// A flood of 10,000 alerts queued at the stand-in network engine, polled,
// shown in the alerts list on GTK and logged, run under a display
// (xvfb-run). One iteration runs the UI thread's loop with the main
// dialog's 2 ms alerts timer (the period while the alerts view is shown)
// until every alert is listed, the toolkit drawing the list between ticks.
// Counters: alerts per second; longest_tick_ms, the longest poll (one
// timer tick); longest_gap_ms, the longest time between the ends of two
// consecutive polls (a tick, the timer's period and whatever the UI thread
// drew meanwhile). Target: every tick under 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_display.h"
#include "bench/support/bench_prefix.h"
#include "bench/support/bounded_loop.h"
#include "console/controls/alert_list_ctrl.h"
#include "console/framework/dialog.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/network_engine_device.h"
#include "platform/fs/path_map.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/timers.h"
#include "resources/console_resources.h"
#include "sim/engines.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFlood = 10000;
constexpr int kAlertList = 1265;

constexpr std::uintptr_t kAlertsTimer = 100;
constexpr std::uint32_t kAlertsPeriodMs = 2;

class CountingOwner : public CAlertListOwner {
 public:
  void SetAlertDescription(const std::string&) override {}
  void SetAlertCount(int count) override { shown = count; }
  void HighlightAlertContent(const std::string&) override {}
  int shown = 0;
};

struct TickTimes {
  void Start() {
    last_end = Clock::now();
    longest_tick = longest_gap = {};
  }
  Clock::time_point last_end;
  Clock::duration longest_tick{};
  Clock::duration longest_gap{};
};

platform::ui::DialogTemplate FloodTemplate() {
  platform::ui::DialogTemplate t;
  t.title = "alert flood bench";
  t.cx = 500;
  t.cy = 250;
  t.controls = {{platform::ui::ControlKind::kListView, kAlertList, "", 0, 0, 500, 250, platform::ui::kStyleSingleSel}};
  return t;
}

class FloodDialog : public CDialog {
 public:
  FloodDialog(CAlertListOwner* owner, CInspectDevice* device)
      : CDialog(FloodTemplate()), alerts(owner, "C:\\Logs\\", device) {}
  CAlertListCtrl alerts;
  TickTimes times;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    alerts.SubclassDlgItem(kAlertList, this);
    alerts.Init();
    return TRUE;
  }
  // The main dialog's alerts timer.
  void OnTimer(std::uintptr_t id) override {
    if (id != kAlertsTimer) return;
    const Clock::time_point start = Clock::now();
    alerts.PollAlerts();
    const Clock::time_point end = Clock::now();
    times.longest_tick = std::max(times.longest_tick, end - start);
    times.longest_gap = std::max(times.longest_gap, end - times.last_end);
    times.last_end = end;
  }
};

// One alert of each kind in turn, the packet alerts with trojan and plain
// ports.
std::string AlertLine(int i) {
  const std::string host = "10.0." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250 + 1);
  switch (i % 4) {
    case 0:
      return "alert packet proto=tcp src=" + host + " dst=192.168.1.10 sport=4444 dport=12345 dir=in action=deny";
    case 1:
      return "alert scan proto=tcp src=" + host + " ports=21,22,23,80";
    case 2:
      return "alert packet proto=udp src=" + host + " dst=192.168.1.10 sport=53 dport=" +
             std::to_string(30000 + i % 1000) + " dir=in action=allow";
    default:
      return "alert flood type=udp attackers=" + host + ",10.9.9.9 packets=100 seconds=3";
  }
}

struct Bench {
  Bench() {
    rlx_bench::UseBenchPrefix();
    std::filesystem::create_directories(platform::HostPathOf("C:\\Logs"));
    std::string error;
    if (engines.Start({}, &error) != platform::kSuccess) {
      std::fprintf(stderr, "alert_flood_bench: %s\n", error.c_str());
      return;
    }
    device = std::make_unique<CInspectDevice>(kInspectDeviceName);
    if (!rlx_bench::StartBenchDisplay() || !device->IsOpen()) return;
    platform::res::InstallResources(ConsoleResourceBundle());
    dialog = std::make_unique<FloodDialog>(&owner, device.get());
    ok = dialog->Create();
    if (!ok) return;
    dialog->Show(true);
    SetMainDialogWindow(dialog->hwnd());
  }
  sim::Engines engines;
  std::unique_ptr<CInspectDevice> device;
  CountingOwner owner;
  std::unique_ptr<FloodDialog> dialog;
  bool ok = false;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void BM_AlertFlood(benchmark::State& state) {
  Bench& bench = TheBench();
  if (!bench.ok) {
    state.SkipWithError("no display or stand-in: run under xvfb-run");
    return;
  }
  FloodDialog& dialog = *bench.dialog;
  Clock::duration longest_tick{};
  Clock::duration longest_gap{};
  for (auto _ : state) {
    state.PauseTiming();
    dialog.alerts.ClearAlertList();
    for (int i = 0; i < kFlood; ++i) bench.engines.Execute(AlertLine(i));
    platform::ui::gtk::PaintForTest(dialog);
    dialog.times.Start();
    state.ResumeTiming();

    platform::ui::SetTimer(dialog.hwnd(), kAlertsTimer, kAlertsPeriodMs);
    rlx_bench::RunLoopWithin([&] { return bench.owner.shown >= kFlood; });
    platform::ui::KillTimer(dialog.hwnd(), kAlertsTimer);
    platform::ui::gtk::PaintForTest(dialog);

    state.PauseTiming();
    longest_tick = std::max(longest_tick, dialog.times.longest_tick);
    longest_gap = std::max(longest_gap, dialog.times.longest_gap);
    if (bench.owner.shown != kFlood) state.SkipWithError("not every alert was listed");
    state.ResumeTiming();
  }
  state.counters["alerts_per_s"] =
      benchmark::Counter(static_cast<double>(kFlood) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["longest_tick_ms"] = std::chrono::duration<double, std::milli>(longest_tick).count();
  state.counters["longest_gap_ms"] = std::chrono::duration<double, std::milli>(longest_gap).count();
}
BENCHMARK(BM_AlertFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
