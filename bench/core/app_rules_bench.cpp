// The application-rule store on the engine read thread's path:
//  - ReadAppRules of 100, 1,000 and 10,000 rules, an unchanged list
//    (target for 10,000: under 5 ms), and 1,000 rules right after another
//    process committed a change of one rule (target: under 1 ms);
//  - WriteAppRules of 100, 1,000 and 10,000 rules, committed durably
//    (targets: 1,000 under 50 ms, 10,000 under 500 ms): the same rules
//    again, and rules whose ports all changed since the last write.
// The rules belong to programs of four rules each, with distinct ports so
// that none is dropped. The prefix is a fresh folder under $TMPDIR (or
// /tmp), so the durable commits measure that file system's fsync.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_prefix.h"
#include "bench/support/bounded_wait.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "platform/registry/reg_key.h"

namespace {

std::vector<CAppRule> MakeRules(int count) {
  std::vector<CAppRule> rules(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    CAppRule& rule = rules[static_cast<std::size_t>(i)];
    rule.filename = "C:\\Program Files\\Vendor " + std::to_string(i / 4) + "\\program.exe";
    rule.parent_filename = "C:\\Windows\\explorer.exe";
    rule.sha1.fill(static_cast<std::uint8_t>(i));
    rule.address.SetRange(0x0A000000, 0x0A0000FF);
    rule.ports.first = rule.ports.last = static_cast<std::uint16_t>(1000 + i);
    rule.protocol.mask = 2;
  }
  return rules;
}

// Stores `count` rules and returns the entry-key count.
int StoreRules(int count) {
  std::vector<CAppRule> stored;
  int keys = 0;
  ReadAppRules(&stored, &keys);
  std::vector<CAppRule> rules = MakeRules(count);
  WriteAppRules(rules, keys);
  ReadAppRules(&stored, &keys);
  return keys;
}

void BM_ReadAppRules(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  StoreRules(static_cast<int>(state.range(0)));
  std::vector<CAppRule> rules;
  int keys = 0;
  for (auto _ : state) {
    ReadAppRules(&rules, &keys);
    benchmark::DoNotOptimize(rules.data());
  }
  state.counters["rules"] = static_cast<double>(rules.size());
}
BENCHMARK(BM_ReadAppRules)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteAppRules(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  int keys = StoreRules(static_cast<int>(state.range(0)));
  const std::vector<CAppRule> source = MakeRules(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<CAppRule> rules = source;
    benchmark::DoNotOptimize(WriteAppRules(rules, keys));
    keys = static_cast<int>(source.size() / 4);
  }
}
BENCHMARK(BM_WriteAppRules)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with every rule's ports changed from one write to the next, so
// every write commits a change to every rule key.
void BM_WriteAppRulesAllChanged(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  int keys = StoreRules(static_cast<int>(state.range(0)));
  const std::vector<CAppRule> source = MakeRules(static_cast<int>(state.range(0)));
  std::uint16_t shift = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shift = shift == 0 ? 20000 : 0;
    std::vector<CAppRule> rules = source;
    for (CAppRule& rule : rules) {
      rule.ports.first = static_cast<std::uint16_t>(rule.ports.first + shift);
      rule.ports.last = rule.ports.first;
    }
    state.ResumeTiming();
    if (!WriteAppRules(rules, keys)) {
      state.SkipWithError("the write failed");
      break;
    }
    keys = static_cast<int>(source.size() / 4);
  }
}
BENCHMARK(BM_WriteAppRulesAllChanged)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A child process changes the port of one rule (one value of one rule
// key, one commit) on request; the timed part is this process's next
// ReadAppRules.
void BM_ReadAppRulesAfterForeignCommit(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  const int count = static_cast<int>(state.range(0));
  StoreRules(count);
  int request[2], done[2];
  if (pipe(request) != 0 || pipe(done) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  // The rule's key: the middle program's first rule.
  const std::string rule_key = kAppsKey + "\\" + std::to_string(count / 8) + "\\0";
  const pid_t child = fork();
  if (child == 0) {
    close(request[1]);
    close(done[0]);
    std::uint32_t port = 1;
    char c;
    while (read(request[0], &c, 1) == 1) {
      platform::RegKey key;
      ++port;
      const bool ok = platform::RegKey::Open(platform::RegRoot::kLocalMachine, rule_key,
                                             platform::kKeySetValue, &key) == platform::kSuccess &&
                      key.SetValue("PortEnd", platform::kRegDword, &port, 4) == platform::kSuccess;
      if (write(done[1], ok ? "y" : "n", 1) != 1) break;
    }
    _exit(0);
  }
  std::vector<CAppRule> rules;
  int keys = 0;
  ReadAppRules(&rules, &keys);
  for (auto _ : state) {
    state.PauseTiming();
    char c = 0;
    const bool ok = write(request[1], "x", 1) == 1 && rlx_bench::ReadByteWithin(done[0], &c) && c == 'y';
    state.ResumeTiming();
    if (!ok || !ReadAppRules(&rules, &keys) || rules.size() != static_cast<std::size_t>(count)) {
      state.SkipWithError("the child's commit or the read failed");
      break;
    }
  }
  close(request[1]);
  if (!rlx_bench::WaitForChildWithin(child, nullptr)) state.SkipWithError("the child did not end");
  close(request[0]);
  close(done[0]);
  close(done[1]);
}
BENCHMARK(BM_ReadAppRulesAfterForeignCommit)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
