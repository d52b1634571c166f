// A flood of 10,000 alerts queued at the stand-in network engine, polled,
// shown in the alerts list on GTK and logged, run under a display
// (xvfb-run). One run drives the alerts timer's ticks until every alert is
// listed; a tick is what the user waits for: one poll (fetch, list, log)
// and the frame that shows its rows, laid out and painted.
//
// Three ways of polling side by side, in the same session and interleaved
// run by run (the order rotating), so that all see the same machine load:
//   one-by-one  one round trip to the engine per alert, 20 ms per poll
//               (the console before batched fetching);
//   batch/20ms  kAlertFetchBatch alerts per round trip, 20 ms per poll;
//   console     kAlertFetchBatch per round trip, kAlertPollBudgetMs per poll.
// BM_AlertFloodTicks prints, for each, the longest tick of every run, their
// median, minimum and maximum and how many runs had a tick of 50 ms or
// more, with the load average before and after; its counters carry the
// medians. BM_AlertFlood/<batch>/<budget ms> gives the rate of one way, and
// BM_AlertFetch/<batch> the fetch alone.
// Target: every tick under 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/bench_display.h"
#include "bench/support/bench_prefix.h"
#include "bench/support/smoke_runs.h"
#include "console/controls/alert_list_ctrl.h"
#include "console/framework/dialog.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/network_engine_device.h"
#include "platform/fs/path_map.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "sim/engines.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kFlood = 10000;
constexpr int kAlertList = 1265;
constexpr double kTickTargetMs = 50;
// Far more ticks than a flood needs: a run that does not finish is an error.
constexpr int kMaxTicks = 100000;

class CountingOwner : public CAlertListOwner {
 public:
  void SetAlertDescription(const std::string&) override {}
  void SetAlertCount(int count) override { shown = count; }
  void HighlightAlertContent(const std::string&) override {}
  int shown = 0;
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
  FloodDialog(CInspectDevice* device, AlertPollLimits limits)
      : CDialog(FloodTemplate()), alerts(&owner, "C:\\Logs\\", device, limits) {}
  CountingOwner owner;
  CAlertListCtrl alerts;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    alerts.SubclassDlgItem(kAlertList, this);
    alerts.Init();
    return TRUE;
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

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct PollWay {
  const char* name;
  AlertPollLimits limits;
};
constexpr PollWay kWays[] = {{"one-by-one", {1, 20}},
                             {"batch/20ms", {kAlertFetchBatch, 20}},
                             {"console", {kAlertFetchBatch, kAlertPollBudgetMs}}};

// What one run of the flood cost.
struct FloodRun {
  double longest_tick_ms = 0;  // poll and frame
  double longest_poll_ms = 0;  // poll alone
  double total_ms = 0;
  int ticks = 0;
  bool complete = false;
};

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
    ok = true;
  }

  // The dialog whose list polls within `limits`.
  FloodDialog* DialogFor(AlertPollLimits limits) {
    std::unique_ptr<FloodDialog>& dialog = dialogs[{limits.fetch_batch, limits.budget_ms}];
    if (dialog) return dialog.get();
    dialog = std::make_unique<FloodDialog>(device.get(), limits);
    if (!dialog->Create()) return nullptr;
    dialog->Show(true);
    SetMainDialogWindow(dialog->hwnd());
    return dialog.get();
  }

  FloodRun Run(AlertPollLimits limits) {
    FloodRun run;
    FloodDialog* dialog = DialogFor(limits);
    if (dialog == nullptr) return run;
    dialog->alerts.ClearAlertList();
    for (int i = 0; i < kFlood; ++i) engines.Execute(AlertLine(i));
    platform::ui::gtk::PaintForTest(*dialog);
    const Clock::time_point start = Clock::now();
    while (dialog->owner.shown < kFlood && run.ticks < kMaxTicks) {
      const Clock::time_point tick = Clock::now();
      dialog->alerts.PollAlerts();
      const Clock::time_point polled = Clock::now();
      platform::ui::gtk::PaintForTest(*dialog);
      const Clock::time_point shown = Clock::now();
      run.longest_poll_ms = std::max(run.longest_poll_ms, Ms(polled - tick).count());
      run.longest_tick_ms = std::max(run.longest_tick_ms, Ms(shown - tick).count());
      ++run.ticks;
    }
    run.total_ms = Ms(Clock::now() - start).count();
    run.complete = dialog->owner.shown == kFlood;
    return run;
  }

  sim::Engines engines;
  std::unique_ptr<CInspectDevice> device;
  std::map<std::pair<std::size_t, std::uint64_t>, std::unique_ptr<FloodDialog>> dialogs;
  bool ok = false;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_AlertFlood(benchmark::State& state) {
  Bench& bench = TheBench();
  if (!bench.ok) {
    state.SkipWithError("no display or stand-in: run under xvfb-run");
    return;
  }
  const AlertPollLimits limits{static_cast<std::size_t>(state.range(0)),
                               static_cast<std::uint64_t>(state.range(1))};
  double longest_tick = 0;
  for (auto _ : state) {
    const FloodRun run = bench.Run(limits);
    state.SetIterationTime(run.total_ms / 1000);
    longest_tick = std::max(longest_tick, run.longest_tick_ms);
    if (!run.complete) state.SkipWithError("not every alert was listed");
  }
  state.counters["alerts_per_s"] = benchmark::Counter(
      static_cast<double>(kFlood) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["longest_tick_ms"] = longest_tick;
}
BENCHMARK(BM_AlertFlood)
    ->Args({1, 20})
    ->Args({kAlertFetchBatch, kAlertPollBudgetMs})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(rlx_bench::RunsOf(5));

// The fetch alone: the flood taken from the device, nothing listed.
void BM_AlertFetch(benchmark::State& state) {
  Bench& bench = TheBench();
  if (!bench.ok) {
    state.SkipWithError("no display or stand-in: run under xvfb-run");
    return;
  }
  const std::size_t batch = static_cast<std::size_t>(state.range(0));
  std::vector<InspectAlertRecord> records(batch);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kFlood; ++i) bench.engines.Execute(AlertLine(i));
    state.ResumeTiming();
    std::size_t fetched = 0;
    for (std::size_t got = batch; got == batch; fetched += got) got = bench.device->GetNextAlerts(records);
    if (fetched != kFlood) state.SkipWithError("not every alert was fetched");
  }
}
BENCHMARK(BM_AlertFetch)
    ->Arg(1)
    ->Arg(kAlertFetchBatch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(rlx_bench::RunsOf(5));

// Runs the three ways in turn, the order rotating so that none always
// follows another; one iteration is one run of each.
void BM_AlertFloodTicks(benchmark::State& state) {
  Bench& bench = TheBench();
  if (!bench.ok) {
    state.SkipWithError("no display or stand-in: run under xvfb-run");
    return;
  }
  constexpr std::size_t kCount = std::size(kWays);
  std::vector<FloodRun> runs[kCount];
  const std::string load_before = LoadAverage();
  std::size_t round = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < kCount; ++k) {
      const std::size_t way = (round + k) % kCount;
      const FloodRun run = bench.Run(kWays[way].limits);
      if (!run.complete) state.SkipWithError("not every alert was listed");
      runs[way].push_back(run);
    }
    ++round;
  }
  const std::string load_after = LoadAverage();
  std::printf("\nalert flood, %d alerts; load average before %s, after %s\n", kFlood, load_before.c_str(),
              load_after.c_str());
  for (std::size_t way = 0; way < kCount; ++way) {
    std::vector<double> ticks, polls, totals;
    int over = 0;
    for (const FloodRun& run : runs[way]) {
      ticks.push_back(run.longest_tick_ms);
      polls.push_back(run.longest_poll_ms);
      totals.push_back(run.total_ms);
      if (run.longest_tick_ms >= kTickTargetMs) ++over;
    }
    if (ticks.empty()) continue;
    std::printf("%-10s (batch %zu, %llu ms) longest tick per run (ms):", kWays[way].name,
                kWays[way].limits.fetch_batch, static_cast<unsigned long long>(kWays[way].limits.budget_ms));
    for (const double tick : ticks) std::printf(" %.1f", tick);
    std::printf("\n  longest tick: median %.1f  min %.1f  max %.1f; runs with a tick >= %.0f ms: %d of %zu\n",
                Median(ticks), *std::min_element(ticks.begin(), ticks.end()),
                *std::max_element(ticks.begin(), ticks.end()), kTickTargetMs, over, ticks.size());
    std::printf(
        "  longest poll alone: median %.1f  min %.1f  max %.1f; whole flood: median %.0f ms  min %.0f ms\n",
        Median(polls), *std::min_element(polls.begin(), polls.end()),
        *std::max_element(polls.begin(), polls.end()), Median(totals),
        *std::min_element(totals.begin(), totals.end()));
    state.counters[std::string(kWays[way].name) + "_median_longest_tick_ms"] = Median(ticks);
    state.counters[std::string(kWays[way].name) + "_runs_over_50ms"] = over;
  }
  std::fflush(stdout);
}
BENCHMARK(BM_AlertFloodTicks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(rlx_bench::RunsOf(10));

}  // namespace
