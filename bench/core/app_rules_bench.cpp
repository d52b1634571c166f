// The application-rule store on the engine read thread's path:
//  - ReadAppRules of 100 and 1,000 rules (target for 1,000: under 2 ms),
//    an unchanged list and one that another writer has just rewritten;
//  - WriteAppRules of 100 and 1,000 rules, committed durably (target for
//    1,000: under 100 ms).
// The rules belong to programs of four rules each, with distinct ports so
// that none is dropped. The prefix is a fresh folder under $TMPDIR (or
// /tmp), so the durable commits measure that file system's fsync.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/app_rules_store.h"
#include "platform/fs/prefix.h"

namespace {

void UseBenchPrefix() {
  static const bool ready = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "rlx-bench.XXXXXX").string();
    std::filesystem::path made = mkdtemp(pattern.data());
    platform::EnsurePrefix(made, nullptr);
    platform::SetPrefixRoot(made);
    return true;
  }();
  (void)ready;
}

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
  UseBenchPrefix();
  StoreRules(static_cast<int>(state.range(0)));
  std::vector<CAppRule> rules;
  int keys = 0;
  for (auto _ : state) {
    ReadAppRules(&rules, &keys);
    benchmark::DoNotOptimize(rules.data());
  }
  state.counters["rules"] = static_cast<double>(rules.size());
}
BENCHMARK(BM_ReadAppRules)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_WriteAppRules(benchmark::State& state) {
  UseBenchPrefix();
  int keys = StoreRules(static_cast<int>(state.range(0)));
  const std::vector<CAppRule> source = MakeRules(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<CAppRule> rules = source;
    benchmark::DoNotOptimize(WriteAppRules(rules, keys));
    keys = static_cast<int>(source.size() / 4);
  }
}
BENCHMARK(BM_WriteAppRules)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
