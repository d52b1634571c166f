// The preset wizard's search page over a generated tree of 200,000 files in
// 20,000 folders (up to 12 deep) on drive C: of a bench prefix, with the
// real pages and message loop on GTK. Per run, side by side: the walk's
// time and files per second, the progress messages the page received, their
// count over the walk's time, the most of them within any one second and
// the shortest time between two of them as received (posted at most every
// 250 ms: the first at the start, so a walk of T seconds has at most 1 + 4T
// and no second holds more than 4), the longest gap between ticks
// of a 5 ms timer of the user-interface thread while the search ran (the
// thread's longest stall plus up to one period), and the resident size
// before the search, its highest while the search ran and after it ended.
// The tree is removed at the end. Run under a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_display.h"
#include "bench/support/bench_prefix.h"
#include "bench/support/smoke_runs.h"
#include "bench/support/bounded_loop.h"
#include "bench/support/resident_size.h"
#include "bench/support/walk_tree.h"
#include "console/framework/dialog.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/known_apps.h"
#include "editors/wizard/dlg_wizard.h"
#include "editors/wizard/wiz_pages.h"
#include "editors/wizard/wiz_search_pages.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/timers.h"
#include "resources/console_resources.h"

namespace {

namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kTickMs = 5;

// What one search did, as the user-interface thread saw it.
struct SearchRecord {
  bool searching = false;
  Clock::time_point started;
  Clock::time_point ended;
  std::vector<Clock::time_point> posts;  // when each progress message came
  double longest_gap_ms = 0;
  long rss_peak_kb = 0;
};

// The search page counting the progress messages it receives.
class CountingFindApps : public CWizFindApps {
 public:
  CountingFindApps(CDlgWizard& sheet, SearchRecord& record) : CWizFindApps(sheet), record_(record) {}
  void OnSetActive() override {
    record_.searching = true;
    record_.started = Clock::now();
    CWizFindApps::OnSetActive();
  }
  int ShowProgress(int kind, const std::string* text) override {
    if (kind == 0) record_.posts.push_back(Clock::now());
    if (kind == 1) {
      record_.ended = Clock::now();
      record_.searching = false;
    }
    return CWizFindApps::ShowProgress(kind, text);
  }

 private:
  SearchRecord& record_;
};

// The owner window; its timer ticks measure the loop's gaps.
class TickWindow : public CDialog {
 public:
  explicit TickWindow(SearchRecord& record) : CDialog(Template()), record_(record) {}

 protected:
  void OnTimer(std::uintptr_t /*id*/) override {
    const Clock::time_point now = Clock::now();
    if (record_.searching && last_ > record_.started) {
      record_.longest_gap_ms =
          std::max(record_.longest_gap_ms, std::chrono::duration<double, std::milli>(now - last_).count());
      record_.rss_peak_kb = std::max(record_.rss_peak_kb, rlx_bench::ResidentKb());
    }
    last_ = now;
  }

 private:
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.title = "owner";
    t.cx = t.cy = 10;
    return t;
  }
  SearchRecord& record_;
  Clock::time_point last_;
};

void BM_SearchPageOverTree(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  if (!rlx_bench::StartBenchDisplay()) {
    state.SkipWithError("no display");
    return;
  }
  const std::filesystem::path tree = platform::PrefixPath(platform::PrefixFolder::kDriveC) / "Tree";
  rlx_bench::MakeWalkTree(tree);
  platform::res::InstallResources(ConsoleResourceBundle());
  CExternalDispatch external;
  external.Install();
  SearchRecord record;
  TickWindow owner(record);
  owner.Create(nullptr);
  external.SetMainDialog(&owner);
  ui::SetTimer(owner.hwnd(), 1, kTickMs);

  WizardPageRegistry registry;
  RegisterSearchPages(registry, [](const std::string&) { return std::string(); });
  registry.Register(kPageFindApps, [&record](CWizSheet& sheet) -> std::unique_ptr<CWizPage> {
    return std::make_unique<CountingFindApps>(dynamic_cast<CDlgWizard&>(sheet), record);
  });
  CDlgWizard wizard(external, registry);

  // The worst of the runs: the slowest walk, the highest post rate, the
  // longest gap, the largest sizes.
  long rss_before = 0;
  long rss_after = 0;
  long rss_peak = 0;
  double posts_per_s = 0;
  double posts = 0;
  double walk_s = 0;
  double walk_s_sum = 0;
  double longest_gap_ms = 0;
  double shortest_post_gap_ms = 1e9;
  double most_in_a_second = 0;  // progress messages within any one second
  for (auto _ : state) {
    ClearKnownAppsFound();
    record = SearchRecord();
    wizard.ResetSteps();
    wizard.AddStep({kPagePresetApplications, "Preset Applications"});
    wizard.AddStep({kPageFindApps, "Find Applications"});
    wizard.AddStep({kPageSetupComplete, "Setup Complete"});
    double seconds = 0;
    const char* failure = nullptr;
    ui::PostTask(owner.hwnd(), [&] {
      // The tree was written just before, so its folders are in the cache.
      if (!rlx_bench::RunLoopWithin([&] {
            const WizardPageEntry* entry = wizard.ActiveEntry();
            auto* page = entry != nullptr ? dynamic_cast<CWizHtmlPage*>(entry->page.get()) : nullptr;
            return wizard.frame_bound() && page != nullptr && page->page_bound();
          })) {
        failure = "the first step's page never bound";
        wizard.Cancel();
        return;
      }
      rss_before = std::max(rss_before, rlx_bench::ResidentKb());
      wizard.Next();
      if (!rlx_bench::RunLoopWithin([&] { return record.ended != Clock::time_point(); })) {
        failure = "the search never ended";
        wizard.Cancel();
        return;
      }
      seconds = std::chrono::duration<double>(record.ended - record.started).count();
      rss_after = std::max(rss_after, rlx_bench::ResidentKb());
      wizard.Cancel();
    });
    wizard.DoModal(&owner);
    wizard.DestroyPages();
    if (failure != nullptr) {
      state.SkipWithError(failure);
      break;
    }
    state.SetIterationTime(seconds);
    walk_s = std::max(walk_s, seconds);
    walk_s_sum += seconds;
    posts = std::max(posts, static_cast<double>(record.posts.size()));
    posts_per_s = std::max(posts_per_s, static_cast<double>(record.posts.size()) / seconds);
    longest_gap_ms = std::max(longest_gap_ms, record.longest_gap_ms);
    const std::vector<Clock::time_point>& times = record.posts;
    for (std::size_t i = 0; i < times.size(); ++i) {
      std::size_t in_second = 0;
      while (i + in_second < times.size() && times[i + in_second] - times[i] < std::chrono::seconds(1)) ++in_second;
      most_in_a_second = std::max(most_in_a_second, static_cast<double>(in_second));
      if (i > 0) {
        shortest_post_gap_ms =
            std::min(shortest_post_gap_ms, std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
      }
    }
    rss_peak = std::max(rss_peak, record.rss_peak_kb);
  }
  const double files = static_cast<double>(rlx_bench::kWalkTreeFolders) * rlx_bench::kWalkTreeFilesPerFolder;
  state.counters["slowest_walk_s"] = walk_s;
  state.counters["files_per_s_slowest"] = files / walk_s;
  state.counters["files_per_s_mean"] = files * static_cast<double>(state.iterations()) / walk_s_sum;
  state.counters["posts"] = posts;
  state.counters["posts_per_s"] = posts_per_s;
  state.counters["shortest_post_gap_ms"] = shortest_post_gap_ms;
  state.counters["most_posts_in_1s"] = most_in_a_second;
  state.counters["longest_gap_ms"] = longest_gap_ms;
  state.counters["rss_before_kb"] = static_cast<double>(rss_before);
  state.counters["rss_peak_during_kb"] = static_cast<double>(rss_peak);
  state.counters["rss_after_kb"] = static_cast<double>(rss_after);
  ui::KillTimer(owner.hwnd(), 1);
  owner.DestroyWindow();
  std::error_code error;
  std::filesystem::remove_all(tree, error);  // the prefix stays, without its 200,000 files
}
BENCHMARK(BM_SearchPageOverTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rlx_bench::RunsOf(3));

}  // namespace
