// The application-rule store on the engine read thread's path:
//  - ReadAppRules of 100, 1,000 and 10,000 rules, an unchanged list
//    (target for 10,000: under 5 ms), and 1,000 and 10,000 rules right
//    after another process committed a change of one rule (target for
//    1,000: under 1 ms);
//  - WriteAppRules of 100, 1,000 and 10,000 rules, committed durably
//    (targets: 1,000 under 50 ms, 10,000 under 500 ms): the same rules
//    again, and rules whose ports all changed since the last write;
//  - the floor of that rewrite at 1,000 and 10,000 rules: plain SQLite
//    rewriting one table of one row per rule, durably.
// With RLX_BENCH_LARGE=1 in the environment each also runs at 100,000
// rules (for the growth from 10,000; too slow for the smoke run).
// The rules belong to programs of four rules each, with distinct ports so
// that none is dropped. The prefix is a fresh folder under $TMPDIR (or
// /tmp), so the durable commits measure that file system's fsync, the
// floor's too.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_prefix.h"
#include "bench/support/bounded_wait.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/util/ipv4_text.h"
#include "platform/fs/prefix.h"
#include "platform/registry/reg_key.h"

namespace {

// Adds the run of 100,000 rules when the environment asks for the large
// runs (RLX_BENCH_LARGE=1).
void LargeOnRequest(benchmark::internal::Benchmark* bench) {
  const char* large = getenv("RLX_BENCH_LARGE");
  if (large != nullptr && std::strcmp(large, "1") == 0) bench->Arg(100000);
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
BENCHMARK(BM_ReadAppRules)->Arg(100)->Arg(1000)->Arg(10000)->Apply(LargeOnRequest)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_WriteAppRules)
    ->Arg(100)->Arg(1000)->Arg(10000)->Apply(LargeOnRequest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
    ->Arg(100)->Arg(1000)->Arg(10000)->Apply(LargeOnRequest)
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
BENCHMARK(BM_ReadAppRulesAfterForeignCommit)
    ->Arg(1000)->Arg(10000)->Apply(LargeOnRequest)
    ->Unit(benchmark::kMillisecond);

// The floor of the rule rewrite: plain SQLite (one table, WAL,
// synchronous=FULL, prepared statements) durably rewriting one row per
// rule in one transaction, each row holding what the store writes of the
// rule: program and parent paths, both digests, the address texts and the
// numbers. The ports change from one rewrite to the next, as in
// BM_WriteAppRulesAllChanged. The file lies in the benchmark's prefix, on
// the registry's file system.
void BM_RewriteSqliteFloor(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  const std::vector<CAppRule> rules = MakeRules(static_cast<int>(state.range(0)));
  const std::string file = (platform::PrefixPath(platform::PrefixFolder::kRoot) /
                            ("floor" + std::to_string(rules.size()) + ".db"))
                               .string();
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
  bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                         "CREATE TABLE rules(id INTEGER PRIMARY KEY, type INTEGER, filename TEXT, sha1 BLOB,"
                         " parent TEXT, sha1_parent BLOB, addr_type INTEGER, addr_start TEXT, addr_end TEXT,"
                         " port_start INTEGER, port_end INTEGER, flags INTEGER, protocol INTEGER,"
                         " response INTEGER, num_conn INTEGER)",
                         nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO rules VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,"
                               " ?10, ?11, ?12, ?13, ?14, ?15)",
                               -1, &put, nullptr) == SQLITE_OK;
  auto rewrite = [&](std::uint16_t shift) {
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    bool written = true;
    for (std::size_t i = 0; written && i < rules.size(); ++i) {
      const CAppRule& rule = rules[i];
      const std::string start = FormatIpAddress(rule.address.start);
      const std::string end = FormatIpAddress(rule.address.end);
      const auto port = static_cast<std::uint16_t>(rule.ports.first + shift);
      sqlite3_bind_int64(put, 1, static_cast<std::int64_t>(i));
      sqlite3_bind_int(put, 2, rule.type);
      sqlite3_bind_text(put, 3, rule.filename.data(), static_cast<int>(rule.filename.size()), SQLITE_STATIC);
      sqlite3_bind_blob(put, 4, rule.sha1.data(), static_cast<int>(rule.sha1.size()), SQLITE_STATIC);
      sqlite3_bind_text(put, 5, rule.parent_filename.data(), static_cast<int>(rule.parent_filename.size()),
                        SQLITE_STATIC);
      sqlite3_bind_blob(put, 6, rule.sha1_parent.data(), static_cast<int>(rule.sha1_parent.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int(put, 7, rule.address.kind);
      sqlite3_bind_text(put, 8, start.data(), static_cast<int>(start.size()), SQLITE_STATIC);
      sqlite3_bind_text(put, 9, end.data(), static_cast<int>(end.size()), SQLITE_STATIC);
      sqlite3_bind_int(put, 10, port);
      sqlite3_bind_int(put, 11, port);
      sqlite3_bind_int(put, 12, rule.flags);
      sqlite3_bind_int(put, 13, rule.protocol.mask);
      sqlite3_bind_int(put, 14, rule.response);
      sqlite3_bind_int(put, 15, -1);
      written = sqlite3_step(put) == SQLITE_DONE;
      sqlite3_reset(put);
    }
    return sqlite3_exec(db, written ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && written;
  };
  ok = ok && rewrite(0);
  std::uint16_t shift = 0;
  for (auto _ : state) {
    shift = shift == 0 ? 20000 : 0;
    if (!ok || !rewrite(shift)) {
      state.SkipWithError("the floor's rewrite failed");
      break;
    }
  }
  sqlite3_finalize(put);
  sqlite3_close(db);
  state.SetLabel("sqlite floor");
}
BENCHMARK(BM_RewriteSqliteFloor)->Arg(1000)->Arg(10000)->Apply(LargeOnRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
