// The statistics on the engine read thread's path and their file:
//  - samples per second through AddTrafficSample with 1,000 programs and
//    10,000 remote addresses feeding the stores (target: at least 200,000
//    per second), the remote map pruned as it grows;
//  - SaveReports and LoadReports of full stores: 1,000 programs in each
//    program store, 1,000 addresses in each map, 31 full days (target for
//    each: under 20 ms). The save flushes its file to the disk, so it
//    measures the fsync of the file system under $TMPDIR (or /tmp);
//  - a bandwidth gap of a whole year moved in one step per level.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "bench/support/bench_prefix.h"
#include "core/stats/bandwidth_history.h"
#include "core/stats/reports_log.h"
#include "core/stats/stat_stores.h"
#include "core/wire/process_info_source.h"

namespace {

constexpr int kPrograms = 1000;
constexpr int kAddresses = 10000;

std::vector<std::string> ProgramNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kPrograms; ++i) {
    names.push_back("C:\\Program Files\\Vendor " + std::to_string(i) + "\\program.exe");
  }
  return names;
}

void BM_AddTrafficSample(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  ResetStatistics();
  const std::vector<std::string> names = ProgramNames();
  std::uint32_t n = 0;
  for (int i = 0; i < kPrograms * 10; ++i) {  // every program and address known
    AddTrafficSample(names[static_cast<std::size_t>(i % kPrograms)], 2, static_cast<std::uint32_t>(i % kAddresses) + 1,
                     443, 1000, 1);
  }
  for (auto _ : state) {
    ++n;
    const std::uint32_t mix = n * 2654435761u;
    AddTrafficSample(names[mix % kPrograms], 2, (mix >> 8) % kAddresses + 1, 443, static_cast<std::int64_t>(mix % 1500) + 1,
                     n % 8 == 0 ? 1 : 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddTrafficSample);

void FillFullStores() {
  ResetStatistics();
  const std::vector<std::string> names = ProgramNames();
  std::lock_guard guard(StatsLock);
  for (int i = 0; i < kPrograms; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i)];
    const auto address = static_cast<std::uint32_t>(0x0A000000 + i);
    AppTrafficList.Append(CStatRecord(name, 2, 443, address, 100000 + i));
    AppRefusalList.Append(CStatRecord(name, 8, 53, address, 0));
    RemoteTrafficMap.emplace(address, CStatRecord(address, 2, 443, 100000 + i));
    RemoteRefusalMap.emplace(address, CStatRecord(address, 8, 53, 0));
  }
  for (DayStats& day : DayStatsTable) {
    for (std::size_t t = 0; t < day.tables.size(); ++t) {
      for (std::size_t r = 0; r < kTableRecords; ++r) {
        day.tables[t][r] = t % 2 == 0 ? CStatRecord(names[r], 2, 443, 1, 5000)
                                      : CStatRecord(static_cast<std::uint32_t>(r + 1), 2, 443, 5000);
      }
    }
  }
}

void BM_SaveReports(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  FillFullStores();
  for (auto _ : state) SaveReports();
  state.counters["bytes"] = static_cast<double>(ReportsFileBytes().size());
}
BENCHMARK(BM_SaveReports)->Unit(benchmark::kMillisecond);

// No agent: the file holds no connections to confirm.
class NoAgent : public CProcessInfoSource {
 public:
  bool QueryProcess(std::uint32_t, std::uint32_t, std::uint32_t, AgentProcessInfo*) override { return false; }
};

void BM_LoadReports(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  FillFullStores();
  SaveReports();
  NoAgent agent;
  for (auto _ : state) LoadReports(agent);
  std::lock_guard guard(StatsLock);
  if (AppTrafficList.size() != kPrograms) state.SkipWithError("the file did not load whole");
}
BENCHMARK(BM_LoadReports)->Unit(benchmark::kMillisecond);

void BM_BandwidthYearGap(benchmark::State& state) {
  for (auto _ : state) {
    std::lock_guard guard(BandwidthLock);
    History5Min.AdvanceTo(288 * 70000, 288 * 70000 + kBandwidthMaxGap);
  }
}
BENCHMARK(BM_BandwidthYearGap)->Unit(benchmark::kMicrosecond);

}  // namespace
