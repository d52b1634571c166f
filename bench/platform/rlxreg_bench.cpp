// The rlxreg tool as a command-line program, each run a fresh process over
// the large hive (bench/support/big_hive.h), next to its floor (argument
// 1), plain SQLite doing the same work in a process of its own:
//  - starting with no hive to open: `rlxreg` alone, which prints its usage
//    (target: within 2x of `sqlite3 :memory: ''`);
//  - reading one value: `rlxreg query` next to `sqlite3 -readonly` finding
//    the key by its path, one indexed lookup per part (target: within
//    1.5x);
//  - writing one value durably: `rlxreg add` next to sqlite_update_floor,
//    which finds the key the same way and updates the value's row;
//  - exporting the hive: `rlxreg export` to a .reg file next to
//    `sqlite3 FILE .dump` to a file (target: within 1.2x the time and 2x
//    the peak resident size).
// Each reports the peak resident size in MB of one more run (peak_MB),
// read through peak_rss, except the start, whose run exits with 2. The
// floors that use the sqlite3 shell report an error when it is missing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "bench/support/big_hive.h"
#include "bench/support/run_program.h"
#include "platform/fs/prefix.h"

namespace {

using rlx_bench::RunProgram;

constexpr int kUsageExit = 2;  // rlxreg's exit status for a bad command line

// The key every read and write names, below HKCU.
constexpr char kKeyPath[] = "Software\\Big\\P57\\K321";

// Points the programs at the benchmark's prefix, with the large hive in
// it; false (and the benchmark skipped) when the hive could not be written.
bool UseBigHive(benchmark::State& state) {
  if (!rlx_bench::EnsureBigHive()) {
    state.SkipWithError("cannot write the large hive");
    return false;
  }
  setenv("RLX_PREFIX", platform::PrefixPath(platform::PrefixFolder::kRoot).c_str(), 1);
  return true;
}

// The sqlite3 shell, or "" (and the benchmark skipped) when it is missing.
std::string Sqlite3Shell(benchmark::State& state) {
  std::string shell = rlx_bench::FindOnPath("sqlite3");
  if (shell.empty()) state.SkipWithError("the sqlite3 shell is not installed (Debian package sqlite3)");
  return shell;
}

std::string Fold(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The floor's query of `value` of the key at `path` below the hive's root:
// one lookup by parent and folded name per part, as the hive's index
// answers it. Names are plain ASCII without quotes.
std::string LookupSql(const std::string& path, const std::string& value) {
  std::string key = "(SELECT id FROM keys WHERE parent = 0)";
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    key = "(SELECT id FROM keys WHERE parent = " + key + " AND name_fold = '" +
          Fold(path.substr(start, end - start)) + "')";
    start = end + 1;
  }
  return "SELECT type, hex(data) FROM vals WHERE key = " + key + " AND name_fold = '" + Fold(value) + "'";
}

// Runs `args` once per iteration, then once more through peak_rss unless
// it exits with another status than 0. An output file is emptied before
// each run, as the tool's export empties its own.
void TimeRuns(benchmark::State& state, const std::vector<std::string>& args,
              const rlx_bench::RunOptions& options = {}) {
  for (auto _ : state) {
    if (options.out_fd >= 0 &&
        (ftruncate(options.out_fd, 0) != 0 || lseek(options.out_fd, 0, SEEK_SET) != 0)) {
      state.SkipWithError("cannot empty the output file");
      return;
    }
    if (!RunProgram(args, options)) {
      state.SkipWithError((args[0] + " failed").c_str());
      return;
    }
  }
  if (options.expected_exit != 0) return;
  const double megabytes = rlx_bench::PeakMegabytes(PEAK_RSS_PATH, args);
  if (megabytes < 0) {
    state.SkipWithError("peak_rss failed");
    return;
  }
  state.counters["peak_MB"] = megabytes;
}

void BM_StartNoHive(benchmark::State& state) {
  const bool floor = state.range(0) == 1;
  state.SetLabel(floor ? "sqlite3 :memory: ''" : "rlxreg");
  if (!floor) {
    TimeRuns(state, {RLXREG_PATH}, {.expected_exit = kUsageExit, .discard_errors = true});
    return;
  }
  const std::string shell = Sqlite3Shell(state);
  if (!shell.empty()) TimeRuns(state, {shell, ":memory:", ""});
}
BENCHMARK(BM_StartNoHive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueryOneValue(benchmark::State& state) {
  const bool floor = state.range(0) == 1;
  state.SetLabel(floor ? "sqlite3 -readonly" : "rlxreg query");
  if (!UseBigHive(state)) return;
  if (!floor) {
    TimeRuns(state, {RLXREG_PATH, "query", std::string("HKCU\\") + kKeyPath, "Value"});
    return;
  }
  const std::string shell = Sqlite3Shell(state);
  if (!shell.empty())
    TimeRuns(state, {shell, "-readonly", rlx_bench::BigHiveDatabase(), LookupSql(kKeyPath, "Value")});
}
BENCHMARK(BM_QueryOneValue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each run writes a new number, so each is a commit. The floor's update
// bypasses the commit log; no other benchmark reads this value.
void BM_AddOneValue(benchmark::State& state) {
  const bool floor = state.range(0) == 1;
  state.SetLabel(floor ? "sqlite_update_floor" : "rlxreg add");
  if (!UseBigHive(state)) return;
  const std::string path = "Software\\Big\\P42\\K420";
  std::vector<std::string> args =
      floor ? std::vector<std::string>{SQLITE_UPDATE_FLOOR_PATH, rlx_bench::BigHiveDatabase(), path, "Value",
                                       ""}
            : std::vector<std::string>{RLXREG_PATH, "add", "HKCU\\" + path, "/v", "Value", "/t", "REG_DWORD",
                                       "/d",        ""};
  std::uint32_t round = 0;
  for (auto _ : state) {
    args.back() = std::to_string(++round);
    if (!RunProgram(args)) {
      state.SkipWithError(floor ? "the floor's update failed" : "rlxreg add failed");
      return;
    }
  }
  args.back() = std::to_string(++round);
  const double megabytes = rlx_bench::PeakMegabytes(PEAK_RSS_PATH, args);
  if (megabytes < 0) {
    state.SkipWithError("peak_rss failed");
    return;
  }
  state.counters["peak_MB"] = megabytes;
}
BENCHMARK(BM_AddOneValue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole hive (110,000 keys), to a file in the prefix.
void BM_ExportHive(benchmark::State& state) {
  const bool floor = state.range(0) == 1;
  state.SetLabel(floor ? "sqlite3 .dump" : "rlxreg export");
  if (!UseBigHive(state)) return;
  const std::string out = (platform::PrefixPath(platform::PrefixFolder::kRoot) / "export.out").string();
  if (!floor) {
    TimeRuns(state, {RLXREG_PATH, "export", "HKCU", out});
    return;
  }
  const std::string shell = Sqlite3Shell(state);
  if (shell.empty()) return;
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    state.SkipWithError("cannot create the output file");
    return;
  }
  TimeRuns(state, {shell, rlx_bench::BigHiveDatabase(), ".dump"}, {.out_fd = fd});
  close(fd);
}
BENCHMARK(BM_ExportHive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
