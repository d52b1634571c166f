// The road of an application request through the engine link, against the
// stand-in engines in this process over real sockets:
//  - notices per second through the read thread and the rule match, with
//    100 and 1,000 application rules (target at 1,000: at least 10,000 per
//    second); the covering rule is the last one, so every notice looks at
//    all rules. For comparison, MatchRequestToRules reading the store for
//    every notice;
//  - latency of a request that the answer counters decide, from entering
//    the stand-in to its verdict arriving there, over 10,000 requests
//    (target: 99th percentile under 1 ms).
// The prefix is a fresh folder under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/bench_prefix.h"
#include "bench/support/bounded_wait.h"
#include "core/config/app_rules_store.h"
#include "core/engine/answer_counters.h"
#include "core/engine/engine_link.h"
#include "core/engine/engine_queues.h"
#include "core/engine/request_matching.h"
#include "core/util/file_sha1.h"
#include "platform/fs/path_map.h"
#include "platform/process/spawn.h"
#include "sim/engines.h"

namespace {

using Clock = std::chrono::steady_clock;

// A program file in the prefix and its digest.
std::string MakeProgram(const std::string& name, Sha1Digest* digest) {
  const std::string path = "C:\\Bench\\" + name;
  const std::filesystem::path host = platform::HostPathOf("C:\\") / "Bench";
  std::filesystem::create_directories(host);
  std::ofstream(host / name) << "program " << name;
  CFileSha1 sha1;
  sha1.DigestFile(path);
  sha1.Finish();
  sha1.CopyDigest(digest->data());
  return path;
}

// Counts verdicts arriving at the stand-in and notes when the last came.
class VerdictWatch {
 public:
  explicit VerdictWatch(sim::AppEngine& engine) : engine_(engine) {
    engine_.SetCommandObserver([this](const EngineCommand& command) {
      if (command.Type() != static_cast<std::uint8_t>(EngineCommandType::AppVerdict)) return;
      std::lock_guard guard(lock_);
      ++count_;
      last_ = Clock::now();
      arrived_.notify_all();
    });
  }
  ~VerdictWatch() { engine_.SetCommandObserver({}); }

  // Waits for verdict number `count` and stores its arrival time in
  // `*arrived` (when not null). False when it has not come within the
  // limit: the link dropped a request without an answer.
  bool WaitFor(std::uint64_t count, Clock::time_point* arrived = nullptr) {
    std::unique_lock lock(lock_);
    if (!arrived_.wait_for(lock, rlx_bench::kWaitLimit, [&] { return count_ >= count; })) return false;
    if (arrived != nullptr) *arrived = last_;
    return true;
  }
  std::uint64_t count() {
    std::lock_guard guard(lock_);
    return count_;
  }

 private:
  sim::AppEngine& engine_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::uint64_t count_ = 0;
  Clock::time_point last_;
};

// Rule i belongs to program i / 4; the notices' program owns the last one.
std::vector<CAppRule> MakeRules(int count, const std::string& noticed, const Sha1Digest& digest) {
  std::vector<CAppRule> rules(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    CAppRule& rule = rules[static_cast<std::size_t>(i)];
    rule.filename = "C:\\Program Files\\Vendor " + std::to_string(i / 4) + "\\program.exe";
    rule.sha1.fill(static_cast<std::uint8_t>(i));
    rule.address.SetRange(0x0A000000, 0x0A0000FF);
    rule.ports.first = rule.ports.last = static_cast<std::uint16_t>(1000 + i);
  }
  rules.back().filename = noticed;
  rules.back().sha1 = digest;
  rules.back().ports.first = 1;
  rules.back().ports.last = 65535;
  return rules;
}

struct Link {
  sim::Engines engines;
  CConnectionTable connections;
  bool up = false;

  explicit Link(benchmark::State& state) {
    std::string error;
    if (engines.Start({}, &error) != platform::kSuccess) {
      state.SkipWithError(error.c_str());
      return;
    }
    EngineLinkSetup setup;
    setup.connections = &connections;
    up = ConnectEngine(setup) == kEngineConnected;
    if (!up) state.SkipWithError("the engine link did not connect");
  }
  ~Link() {
    ShutdownEngineLink();
    engines.Stop();
  }
};

// The process tag of every request below. The agent knows a scripted
// process only under the tag it was added with (AddProcess): a request with
// another tag is about an earlier process with the same id, which it no
// longer knows, and such a request is dropped without a verdict.
constexpr std::uint32_t kProcessTag = 1;

EngineEvent Notice(std::uint32_t pid, std::uint16_t port) {
  return EngineEvent::Request(EngineEventType::ApprovedNotice, kProtoTcpOut, port, pid, kProcessTag,
                              0x0A000001, 1, 2, 0);
}

EngineEvent ConnectRequest(std::uint32_t pid, std::uint32_t tag2) {
  return EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 443, pid, kProcessTag,
                              0x0A000001, 1, tag2, 0);
}

void BM_NoticesThroughReadThread(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  constexpr std::uint32_t kPid = 7001;
  constexpr int kNoticesPerBatch = 2000;
  Sha1Digest digest{};
  const std::string program = MakeProgram("noticed.exe", &digest);
  std::vector<CAppRule> rules = MakeRules(static_cast<int>(state.range(0)), program, digest);
  std::vector<CAppRule> old;
  int old_count = 0;
  ReadAppRules(&old, &old_count);
  if (!WriteAppRules(rules, old_count)) state.SkipWithError("rules not written");
  Link link(state);
  if (!link.up) return;
  link.engines.agent().AddProcess(kPid, program, "", kProcessTag);
  VerdictWatch watch(link.engines.app());
  const std::uint32_t me = platform::CurrentProcessId();
  // The first notice asks the agent and makes the process known.
  link.engines.app().Inject({Notice(kPid, 80), ConnectRequest(me, 0)});
  if (!watch.WaitFor(1)) {
    state.SkipWithError("no verdict for the first request");
    return;
  }
  std::vector<EngineEvent> batch;
  for (int i = 0; i < kNoticesPerBatch; ++i) batch.push_back(Notice(kPid, static_cast<std::uint16_t>(i + 1)));
  batch.push_back(ConnectRequest(me, 1));  // its verdict marks the end of the batch
  for (auto _ : state) {
    const std::uint64_t expected = watch.count() + 1;
    link.engines.app().Inject(batch);
    if (!watch.WaitFor(expected)) {
      state.SkipWithError("no verdict at the end of a batch");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kNoticesPerBatch);
  state.counters["rules"] = static_cast<double>(rules.size());
  if (KnownProcesses.Size() != 1) state.SkipWithError("notices were not matched");
}
BENCHMARK(BM_NoticesThroughReadThread)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store read for every notice, as MatchRequestToRules does it.
void BM_MatchRequestToRulesReadingTheStore(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  Sha1Digest digest{};
  const std::string program = MakeProgram("noticed.exe", &digest);
  std::vector<CAppRule> rules = MakeRules(static_cast<int>(state.range(0)), program, digest);
  std::vector<CAppRule> old;
  int old_count = 0;
  ReadAppRules(&old, &old_count);
  WriteAppRules(rules, old_count);
  for (auto _ : state) {
    auto request = std::make_unique<CAppRequest>(Notice(1, 80));
    request->program_path = program;
    request->program_digest = digest;
    MatchRequestToRules(std::move(request), true);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchRequestToRulesReadingTheStore)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CounterDecidedRequestLatency(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  constexpr std::uint32_t kPid = 7002;
  constexpr int kRequests = 10000;
  Link link(state);
  if (!link.up) return;
  CAppRequest counted(ConnectRequest(kPid, 0));
  const std::string program = MakeProgram("counted.exe", &counted.program_digest);
  WriteCacheCounter(counted, kNumAllowed, 5);
  link.engines.agent().AddProcess(kPid, program, "", kProcessTag);
  VerdictWatch watch(link.engines.app());
  std::vector<double> micros;
  micros.reserve(kRequests);
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < kRequests; ++i) {
      const std::uint64_t expected = watch.count() + 1;
      const Clock::time_point sent = Clock::now();
      link.engines.app().Inject({ConnectRequest(kPid, static_cast<std::uint32_t>(i))});
      Clock::time_point answered;
      if (!watch.WaitFor(expected, &answered)) {
        state.SkipWithError("a counter-decided request got no verdict");
        return;
      }
      micros.push_back(std::chrono::duration<double, std::micro>(answered - sent).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_CounterDecidedRequestLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
