// The application prompt on the headless toolkit against the stand-in
// engines in this process:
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
#include "console/dialogs/main_stand_in.h"
#include "console/pagehost/external_dispatch.h"
#include "core/engine/engine_link.h"
#include "core/engine/engine_queues.h"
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
    external_.Install();
    main_.prompt_queue().set_max_num(500);
    main_.Create();
    std::string error;
    if (engines_.Start({}, &error) != platform::kSuccess) {
      state.SkipWithError(error.c_str());
      return;
    }
    engines_.agent().AddProcess(700, "C:\\Windows\\bench.exe", "C:\\Windows\\explorer.exe", 1);
    EngineLinkSetup setup;
    setup.main_window = main_.hwnd();
    setup.connections = &connections_;
    up_ = ConnectEngine(setup) == kEngineConnected;
    if (!up_) state.SkipWithError("engine link did not connect");
  }
  ~PromptRig() {
    ShutdownEngineLink();
    engines_.Stop();
    main_.prompt().DestroyWindow();
    main_.DestroyWindow();
    platform::ui::ShutdownUi();
  }
  bool up() const { return up_; }

  void Inject(std::uint32_t tag) {
    engines_.app().Inject({EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut,
                                                static_cast<std::uint16_t>(1000 + tag % 50000), 700, 1, 0x0A000001,
                                                tag, tag, 0x0001)});
  }
  std::size_t PageCallCount() {
    auto* view = main_.prompt().browser().view();
    return view == nullptr ? 0 : headless::PageCalls(*view).size();
  }
  std::string LastPosition() {
    auto* view = main_.prompt().browser().view();
    if (view == nullptr) return {};
    const auto& calls = headless::PageCalls(*view);
    return calls.empty() || calls.back().args.size() != 14 ? std::string() : calls.back().args[12];
  }
  CDlgAppPrompt& prompt() { return main_.prompt(); }
  platform::ui::Hwnd hwnd() const { return main_.hwnd(); }

 private:
  sim::Engines engines_;
  CConnectionTable connections_;
  CExternalDispatch external_;
  CMainDialogStandIn main_{external_};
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
