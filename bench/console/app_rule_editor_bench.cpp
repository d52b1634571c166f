// The application-rule editor on GTK: from the start of DoModal until the
// page is bound and has its initial values (and, for comparison, until its
// document has loaded), 20 openings after one, while an owner's page keeps
// the shared web process alive as the main window's does; medians and the
// slowest in milliseconds (target: median under 300 ms). Run under a display (xvfb-run).
// The prefix is a fresh folder under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <vector>

#include "bench/support/bench_display.h"
#include "bench/support/bench_prefix.h"
#include "bench/support/bounded_loop.h"
#include "console/pagehost/external_dispatch.h"
#include "editors/rules/dlg_app_rule.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/web_view.h"
#include "resources/console_resources.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace ui = platform::ui;

void NoDigests(const std::string&, const std::string&, Sha1Digest* program, Sha1Digest* parent) {
  *program = {};
  *parent = {};
}

struct Opening {
  double loaded_ms = -1;  // the page's document loaded
  double values_ms = -1;  // the page bound and given its initial values
};

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One opening, from the start of DoModal.
Opening OpenOnce(CExternalDispatch& external, ui::Dialog& owner) {
  CDlgAppRule editor(external);
  editor.Reset();
  editor.m_rule.filename = "C:\\Program Files\\Mail Client\\Bin\\mailclient.exe";
  editor.m_rule.ports = {25, 25};
  Opening opening;
  const Clock::time_point start = Clock::now();
  ui::PostTask(owner.hwnd(), [&] {
    if (rlx_bench::RunLoopWithin([&] {
          return editor.browser().view() != nullptr && editor.browser().view()->document_ready();
        })) {
      opening.loaded_ms = MsSince(start);
      if (rlx_bench::RunLoopWithin([&] { return editor.page_bound(); })) opening.values_ms = MsSince(start);
    }
    editor.EndDialog(ui::kIdCancel);
  });
  editor.DoModal(&owner);
  return opening;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

void BM_OpenEditorUntilInitialValues(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  if (!rlx_bench::StartBenchDisplay()) {
    state.SkipWithError("no display");
    return;
  }
  platform::res::InstallResources(ConsoleResourceBundle());
  SetFileDigestProvider(&NoDigests);
  CExternalDispatch external;
  external.Install();
  // The owner stands for the main window, whose page stays loaded: every
  // editor's view shares its web process.
  ui::DialogTemplate owner_template;
  owner_template.title = "owner";
  owner_template.cx = owner_template.cy = 100;
  owner_template.controls = {{ui::ControlKind::kWebView, 1, "", 0, 0, 100, 100, 0}};
  ui::Dialog owner(owner_template);
  owner.Create(nullptr);
  external.SetMainDialog(&owner);
  ui::WebView* main_view = owner.Item<ui::WebView>(1);
  main_view->Navigate(ui::BuildResUrl(ui::ProgramPath(), "AppRule.html"));
  if (!rlx_bench::RunLoopWithin([&] { return main_view->document_ready(); })) {
    state.SkipWithError("the owner's page never loaded");
    return;
  }
  if (OpenOnce(external, owner).values_ms < 0) {
    state.SkipWithError("the first editor's page never bound");
    return;
  }
  std::vector<double> loaded;
  std::vector<double> values;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      const Opening opening = OpenOnce(external, owner);
      loaded.push_back(opening.loaded_ms);
      values.push_back(opening.values_ms);
      if (opening.values_ms < 0) break;  // each further opening would wait out the limit too
    }
  }
  if (std::find(values.begin(), values.end(), -1.0) != values.end()) state.SkipWithError("a page never bound");
  state.counters["loaded_median_ms"] = Median(loaded);
  state.counters["median_ms"] = Median(values);
  state.counters["slowest_ms"] = values.empty() ? -1 : *std::max_element(values.begin(), values.end());
  owner.DestroyWindow();
  SetFileDigestProvider(nullptr);
  ui::ShutdownUi();
}
BENCHMARK(BM_OpenEditorUntilInitialValues)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
