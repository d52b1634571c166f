// The registry's costs that the system depends on:
//  - a DWORD read through the mirror, next to an unordered_map lookup
//    (target: at most 3x);
//  - a transaction that rewrites a list of 1,000 entries of 15 values,
//    committed durably (target: under 50 ms);
//  - another process noticing such a commit and reading one value.
// The prefix is a fresh folder under $TMPDIR (or /tmp), so the durable
// commits measure that file system's fsync.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "bench/support/bench_prefix.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/transaction.h"

namespace {

using platform::kKeyAllAccess;
using platform::kSuccess;
using platform::RegKey;
using platform::RegRoot;

constexpr int kEntries = 1000;
constexpr int kValuesPerEntry = 15;

const char* const kValueNames[kValuesPerEntry] = {"Flags",  "Action", "Protocol", "Direction", "LocalPorts",
                                                  "Remote", "Ports",  "Address",  "Mask",      "Program",
                                                  "Digest", "Time",   "Count",    "Options",   "Comment"};

// A list rewrite as the configuration stores do it: old entries out, Num
// and the new entries in. Value 9 is a path text, 10 a digest, the rest
// DWORDs derived from `mark`.
bool WriteEntries(const RegKey& list, std::uint32_t mark) {
  static const std::string text = std::string("C:\\Program Files\\App\\app.exe") + '\0';
  static const std::string digest(20, '\x5A');
  if (list.DeleteTree("") != kSuccess) return false;
  std::uint32_t count = kEntries;
  if (list.SetValue("Num", platform::kRegDword, &count, 4) != kSuccess) return false;
  for (int i = 0; i < kEntries; ++i) {
    RegKey entry;
    if (list.CreateSubKey(std::to_string(i), kKeyAllAccess, nullptr, &entry, nullptr) != kSuccess)
      return false;
    for (int v = 0; v < kValuesPerEntry; ++v) {
      platform::Status status;
      if (v == 9) {
        status = entry.SetValue(kValueNames[v], platform::kRegSz, text.data(),
                                static_cast<std::uint32_t>(text.size()));
      } else if (v == 10) {
        status = entry.SetValue(kValueNames[v], platform::kRegBinary, digest.data(), 20);
      } else {
        std::uint32_t value = mark + static_cast<std::uint32_t>(v);
        status = entry.SetValue(kValueNames[v], platform::kRegDword, &value, 4);
      }
      if (status != kSuccess) return false;
    }
  }
  return true;
}

void BM_UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, std::uint32_t> map;
  for (int v = 0; v < kValuesPerEntry; ++v) map[kValueNames[v]] = static_cast<std::uint32_t>(v);
  const std::string name = "Direction";
  for (auto _ : state) {
    auto found = map.find(name);
    benchmark::DoNotOptimize(found->second);
  }
}
BENCHMARK(BM_UnorderedMapLookup);

void BM_MirrorReadDword(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  RegKey entry;
  if (RegKey::Create(RegRoot::kLocalMachine, "Software\\Bench\\Read\\0", kKeyAllAccess, nullptr, &entry,
                     nullptr) != kSuccess) {
    state.SkipWithError("cannot create the key");
    return;
  }
  for (int v = 0; v < kValuesPerEntry; ++v) {
    std::uint32_t value = static_cast<std::uint32_t>(v);
    entry.SetValue(kValueNames[v], platform::kRegDword, &value, 4);
  }
  const std::string name = "Direction";
  for (auto _ : state) {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    benchmark::DoNotOptimize(entry.QueryValue(name, nullptr, &value, &size));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_MirrorReadDword);

void BM_ListRewriteTransaction(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  RegKey list;
  if (RegKey::Create(RegRoot::kLocalMachine, "Software\\Bench\\List", kKeyAllAccess, nullptr, &list,
                     nullptr) != kSuccess) {
    state.SkipWithError("cannot create the key");
    return;
  }
  std::uint32_t mark = 0;
  {
    platform::Transaction txn(RegRoot::kLocalMachine);
    WriteEntries(list, mark);
    txn.Commit();
  }
  for (auto _ : state) {
    platform::Transaction txn(RegRoot::kLocalMachine);
    if (!WriteEntries(list, ++mark) || txn.Commit() != kSuccess) {
      state.SkipWithError("the rewrite failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kEntries * kValuesPerEntry);
}
BENCHMARK(BM_ListRewriteTransaction)->Unit(benchmark::kMillisecond);

// A child process rewrites a list on request; the timed part is this
// process noticing the commit and reading one value of the new list.
void BM_OtherProcessNoticesCommit(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  int request[2], done[2];
  if (pipe(request) != 0 || pipe(done) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  pid_t child = fork();
  if (child == 0) {
    // Only the parent writes requests: with our copy of that end closed,
    // the parent's close ends the loop below.
    close(request[1]);
    close(done[0]);
    // Opens the hive afresh, as a separate program would.
    RegKey list;
    if (RegKey::Create(RegRoot::kLocalMachine, "Software\\Bench\\Shared", kKeyAllAccess, nullptr, &list,
                       nullptr) != kSuccess)
      _exit(1);
    std::uint32_t mark = 0;
    char c;
    while (read(request[0], &c, 1) == 1) {
      platform::Transaction txn(RegRoot::kLocalMachine);
      bool ok = WriteEntries(list, ++mark * 100) && txn.Commit() == kSuccess;
      if (write(done[1], ok ? "y" : "n", 1) != 1) break;
    }
    _exit(0);
  }
  auto commit_in_child = [&] {
    char c = 0;
    return write(request[1], "x", 1) == 1 && read(done[0], &c, 1) == 1 && c == 'y';
  };
  if (!commit_in_child()) state.SkipWithError("the child failed");
  std::uint32_t expected = 100;
  for (auto _ : state) {
    state.PauseTiming();
    expected += 100;
    bool ok = commit_in_child();
    state.ResumeTiming();
    // The rewrite replaced the entry keys, so a reader opens the entry anew.
    RegKey entry;
    std::uint32_t value = 0, size = 4;
    if (!ok ||
        RegKey::Open(RegRoot::kLocalMachine, "Software\\Bench\\Shared\\500", platform::kKeyRead, &entry) !=
            kSuccess ||
        entry.QueryValue("Flags", nullptr, &value, &size) != kSuccess || value != expected) {
      state.SkipWithError("did not see the new list");
      break;
    }
  }
  close(request[1]);
  waitpid(child, nullptr, 0);
  close(request[0]);
  close(done[0]);
  close(done[1]);
}
BENCHMARK(BM_OtherProcessNoticesCommit)->Unit(benchmark::kMillisecond);

}  // namespace
