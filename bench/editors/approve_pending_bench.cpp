// ApproveAllPending of 500 pending requests of 50 programs into a store of
// 1,000 rules, while a second thread plays the engine read thread: it takes
// the queue's lock again and again, as it does to queue a request. The
// counter "lock_wait_max_us" is the longest it waited for the lock (target:
// the queue's move, far below a millisecond), "lock_wait_mean_us" the mean.
// Digests come from a provider that hashes nothing, so the figure is the
// store's and the lock's, not the agent's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/support/bench_prefix.h"
#include "core/config/app_rules_store.h"
#include "core/engine/engine_queues.h"
#include "editors/wizard/learned_rules.h"

namespace {

void NoDigests(const std::string&, const std::string&, Sha1Digest* program, Sha1Digest* parent) {
  *program = {};
  *parent = {};
}

void Queue(int count) {
  for (int i = 0; i < count; ++i) {
    auto request = std::make_unique<CAppRequest>(EngineEvent::Request(
        EngineEventType::AppConnectRequest, kProtoTcpOut, static_cast<std::uint16_t>(1000 + i), 400, 7, 0, 1, 2, 0));
    request->program_path = "C:\\Program Files\\Vendor " + std::to_string(i / 10) + "\\program.exe";
    request->parent_path = "C:\\Windows\\explorer.exe";
    PendingRequests.Push(std::move(request));
  }
}

void BM_ApproveAllPending500(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  SetFileDigestProvider(&NoDigests);
  double max_wait_us = 0;
  double total_wait_us = 0;
  std::int64_t waits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<CAppRule> stored(1000);
    for (int i = 0; i < 1000; ++i) {
      stored[static_cast<std::size_t>(i)].filename = "C:\\Stored\\" + std::to_string(i / 4) + ".exe";
      stored[static_cast<std::size_t>(i)].ports.first = stored[static_cast<std::size_t>(i)].ports.last =
          static_cast<std::uint16_t>(i);
    }
    WriteAppRules(stored, 10000);
    Queue(500);
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done.load()) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PendingRequests.Size());  // takes and leaves the queue's lock
        const auto waited =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
        max_wait_us = std::max(max_wait_us, waited.count());
        total_wait_us += waited.count();
        ++waits;
        std::this_thread::yield();
      }
    });
    state.ResumeTiming();
    benchmark::DoNotOptimize(ApproveAllPending("", 0, 0));
    state.PauseTiming();
    done = true;
    reader.join();
    state.ResumeTiming();
  }
  state.counters["lock_wait_max_us"] = max_wait_us;
  state.counters["lock_wait_mean_us"] = waits > 0 ? total_wait_us / static_cast<double>(waits) : 0;
  SetFileDigestProvider(nullptr);
}
BENCHMARK(BM_ApproveAllPending500)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
