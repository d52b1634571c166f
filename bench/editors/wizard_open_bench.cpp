// Opening the learning wizard with review steps on GTK: 15 steps (the boot
// page, the six run pages each with a review step, and the last page), one
// page dialog with its own web view per step, all in the program's one web
// process. Time from DoModal to the first step's page loaded and shown
// (target: under 1.5 s); the counter "rss_kb" is the process's resident
// size while the wizard is open. Run under a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "bench/support/bench_display.h"
#include "bench/support/bench_prefix.h"
#include "bench/support/bounded_loop.h"
#include "bench/support/resident_size.h"
#include "console/pagehost/external_dispatch.h"
#include "editors/wizard/learn_flows.h"
#include "editors/wizard/wiz_html_page.h"
#include "editors/wizard/wiz_pages.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"

namespace {

namespace ui = platform::ui;

void BM_OpenLearningWizard15Steps(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  if (!rlx_bench::StartBenchDisplay()) {
    state.SkipWithError("no display");
    return;
  }
  platform::res::InstallResources(ConsoleResourceBundle());
  CExternalDispatch external;
  external.Install();
  ui::DialogTemplate owner_template;
  owner_template.title = "owner";
  owner_template.cx = owner_template.cy = 10;
  ui::Dialog owner(owner_template);
  owner.Create(nullptr);
  external.SetMainDialog(&owner);
  CLearnFlows flows(external, [](const std::string&) { return std::string(); }, [] { return false; });
  CDlgWizard& wizard = flows.wizard();
  long rss = 0;
  for (auto _ : state) {
    wizard.ResetSteps();
    wizard.AddStep({kPagePostBoot, "Boot Applications"});
    wizard.AddStep({kPageApplication, "Post Boot Applications"});
    for (std::int32_t page : {kPageBrowser, kPageRunEMail, kPageRunIM, kPageRunAutoUpdater, kPageRunGames,
                              kPageRunOther}) {
      wizard.AddStep({page, "Run"});
      wizard.AddStep({kPageApplication, "Review"});
    }
    wizard.AddStep({kPageFinished, "Finished"});
    double seconds = 0;
    bool shown = false;
    const auto start = std::chrono::steady_clock::now();
    ui::PostTask(owner.hwnd(), [&] {
      shown = rlx_bench::RunLoopWithin([&] {
        const WizardPageEntry* entry = wizard.ActiveEntry();
        auto* page = entry != nullptr ? dynamic_cast<CWizHtmlPage*>(entry->page.get()) : nullptr;
        return page != nullptr && page->page_bound() && page->visible();
      });
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      rss = rlx_bench::ResidentKb();
      wizard.Cancel();
    });
    wizard.DoModal(&owner);
    wizard.DestroyPages();
    if (!shown) {
      state.SkipWithError("the first step's page was never shown");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["rss_kb"] = static_cast<double>(rss);
  owner.DestroyWindow();
}
BENCHMARK(BM_OpenLearningWizard15Steps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
