// The application prompt, made by the console's main window, on the
// headless toolkit against the stand-in engines in this process:
//  - latency from a request entering the stand-in to the prompt's page being
//    called to show it, over 1,000 requests (each answered before the next);
//    median and 99th percentile in microseconds;
//  - a burst of 500 requests at once (MaxNum 500): the longest stall of the
//    UI thread while the prompt takes them in, measured by a heartbeat task
//    posted every millisecond from another thread (target: under 100 ms).
// The prefix is a fresh folder under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_prefix.h"
#include "bench/support/bounded_loop.h"
#include "console/app/firewall_app.h"
#include "console/main/dlg_main.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/config_keys.h"
#include "core/engine/engine_link.h"
#include "core/engine/engine_queues.h"
#include "core/monitor/host_name_refresh.h"
#include "core/util/registry_values.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "sim/engines.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace headless = platform::ui::headless;

class PromptRig {
 public:
  explicit PromptRig(benchmark::State& state) {
    rlx_bench::UseBenchPrefix();
    if (!platform::ui::InitUi()) {
      state.SkipWithError("toolkit did not start");
      return;
    }
    headless::Reset();
    platform::res::InstallResources(ConsoleResourceBundle());
    headless::SetFakePage("AppPrompt.html", {{"RLX_fnSetInitialValues", "RLX_fnSetRequestDetails"}, {}});
    headless::FakePage main_page;
    for (const char* name : kMainPageFunctionNames) main_page.functions.push_back(name);
    headless::SetFakePage("NorvanePersonalFirewall.html", main_page);
    external_.Install();
    std::string error;
    if (engines_.Start({}, &error) != platform::kSuccess) {
      state.SkipWithError(error.c_str());
      return;
    }
    engines_.agent().AddProcess(700, "C:\\Windows\\bench.exe", "C:\\Windows\\explorer.exe", 1);
    // The prompt keeps as many requests as the stored MaxNum says, read by
    // the main window's start.
    platform::RegKey app_ctrl;
    if (platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyAllAccess,
                                 nullptr, &app_ctrl, nullptr) != platform::kSuccess ||
        WriteRegDword(app_ctrl, "MaxNum", 500) != platform::kSuccess) {
      state.SkipWithError("the prompt's settings could not be stored");
      return;
    }
    main_.SetProgramStarter([](const std::string&, const std::vector<std::string>&) { return 0; });
    up_ = main_.CreateMainWindow() && rlx_bench::RunLoopWithin([this] { return main_.page_bound(); }) &&
          main_.connect_result() == kEngineConnected;
    if (!up_) state.SkipWithError("the main window did not start with the engine link");
  }
  ~PromptRig() {
    main_.DestroyMainWindow();
    StopHostNameRefresh();
    ShutdownEngineLink();
    engines_.Stop();
    platform::ui::ShutdownUi();
  }
  bool up() const { return up_; }

  void Inject(std::uint32_t tag) {
    engines_.app().Inject({EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut,
                                                static_cast<std::uint16_t>(1000 + tag % 50000), 700, 1,
                                                0x0A000001, tag, tag, 0x0001)});
  }
  // The prompt's page; null until the first request made the prompt.
  platform::ui::WebView* PromptView() {
    return main_.prompt() == nullptr ? nullptr : main_.prompt()->browser().view();
  }
  std::size_t PageCallCount() {
    auto* view = PromptView();
    return view == nullptr ? 0 : headless::PageCalls(*view).size();
  }
  std::string LastPosition() {
    auto* view = PromptView();
    if (view == nullptr) return {};
    const auto& calls = headless::PageCalls(*view);
    return calls.empty() || calls.back().args.size() != 14 ? std::string() : calls.back().args[12];
  }
  // The prompt, once a request has reached it.
  CDlgAppPrompt& prompt() { return *main_.prompt(); }
  platform::ui::Hwnd hwnd() const { return main_.hwnd(); }

 private:
  sim::Engines engines_;
  CFirewallApp app_;
  CExternalDispatch external_;
  CDlgMain main_{app_, external_};
  bool up_ = false;
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void BM_RequestToPromptPage(benchmark::State& state) {
  PromptRig rig(state);
  if (!rig.up()) return;
  std::uint32_t tag = 1;
  for (auto _ : state) {
    std::vector<double> micros;
    for (int i = 0; i < 1000; ++i) {
      const std::size_t calls = rig.PageCallCount();
      const auto start = Clock::now();
      rig.Inject(tag++);
      if (!rlx_bench::RunLoopWithin([&] {
            return rig.PageCallCount() > calls && rig.LastPosition() == "1 of 1" && rig.prompt().visible();
          })) {
        state.SkipWithError("a request never reached the prompt's page");
        return;
      }
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      rig.prompt().OnDisallowOnce();  // empties the queue for the next one
    }
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
  }
}
BENCHMARK(BM_RequestToPromptPage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BurstOf500LongestUiStall(benchmark::State& state) {
  PromptRig rig(state);
  if (!rig.up()) return;
  std::uint32_t tag = 100000;
  for (auto _ : state) {
    std::atomic<bool> beating{true};
    std::mutex lock;
    double longest_ms = 0;
    const platform::ui::Hwnd target = rig.hwnd();
    std::thread heart([&] {
      while (beating) {
        const auto posted = Clock::now();
        platform::ui::PostTask(target, [&lock, &longest_ms, posted] {
          const double waited = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
          std::lock_guard guard(lock);
          longest_ms = std::max(longest_ms, waited);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    for (int i = 0; i < 500; ++i) rig.Inject(tag++);
    const bool all_in = rlx_bench::RunLoopWithin([&] { return rig.LastPosition() == "1 of 500"; });
    beating = false;
    heart.join();
    platform::ui::PumpPendingMessages();
    if (!all_in) state.SkipWithError("the prompt never took in all 500 requests");
    state.counters["longest_stall_ms"] = longest_ms;
    while (rig.prompt().current_index() >= 0) rig.prompt().OnDisallowOnce();
  }
}
BENCHMARK(BM_BurstOf500LongestUiStall)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
