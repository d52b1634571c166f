// The registry's costs that the system depends on:
//  - a DWORD read through the mirror, outside and inside a read snapshot,
//    next to an unordered_map lookup (target: at most 3x), and a key open;
//  - a transaction that rewrites a list of 1,000 entries of 15 values,
//    committed durably (target: under 50 ms);
//  - another process noticing such a commit and reading one value;
//  - reading a whole list of n entries in a snapshot, as the list stores
//    do, right after another process changed one entry of it;
//  - reading one value of a key of 100 or 10,000 sub-keys right after
//    another process changed that value (the catch-up should cost the
//    same: one value changed);
//  - in a hive of 100,000 keys (bench/support/big_hive.h): a read after
//    another process's one-value commit; one write outside a transaction
//    (fresh processes of the rlxreg tool over that hive are timed in
//    rlxreg_bench);
//  - listing 10,000 sub-keys of one key with their values.
// The prefix is a fresh folder under $TMPDIR (or /tmp), so the durable
// commits measure that file system's fsync.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/bench_prefix.h"
#include "bench/support/big_hive.h"
#include "bench/support/bounded_wait.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/snapshot.h"
#include "platform/registry/transaction.h"

namespace {

using platform::kKeyAllAccess;
using platform::kSuccess;
using platform::RegKey;
using platform::RegRoot;
using rlx_bench::EnsureBigHive;
using rlx_bench::kFlatKeys;

constexpr int kEntries = 1000;
constexpr int kValuesPerEntry = 15;

const char* const kValueNames[kValuesPerEntry] = {"Flags",  "Action", "Protocol", "Direction", "LocalPorts",
                                                  "Remote", "Ports",  "Address",  "Mask",      "Program",
                                                  "Digest", "Time",   "Count",    "Options",   "Comment"};

// A list rewrite as the configuration stores do it: old entries out, Num
// and the new entries in. Value 9 is a path text, 10 a digest, the rest
// DWORDs derived from `mark`.
bool WriteEntries(const RegKey& list, std::uint32_t mark, int entries = kEntries) {
  static const std::string text = std::string("C:\\Program Files\\App\\app.exe") + '\0';
  static const std::string digest(20, '\x5A');
  if (list.DeleteTree("") != kSuccess) return false;
  std::uint32_t count = static_cast<std::uint32_t>(entries);
  if (list.SetValue("Num", platform::kRegDword, &count, 4) != kSuccess) return false;
  for (int i = 0; i < entries; ++i) {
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
    return write(request[1], "x", 1) == 1 && rlx_bench::ReadByteWithin(done[0], &c) && c == 'y';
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
  if (!rlx_bench::WaitForChildWithin(child, nullptr)) state.SkipWithError("the child did not end");
  close(request[0]);
  close(done[0]);
  close(done[1]);
}
BENCHMARK(BM_OtherProcessNoticesCommit)->Unit(benchmark::kMillisecond);

// The same DWORD read inside a read snapshot, as list readers make it.
void BM_SnapshotReadDword(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  RegKey entry;
  if (RegKey::Create(RegRoot::kLocalMachine, "Software\\Bench\\Read\\1", kKeyAllAccess, nullptr, &entry,
                     nullptr) != kSuccess) {
    state.SkipWithError("cannot create the key");
    return;
  }
  for (int v = 0; v < kValuesPerEntry; ++v) {
    std::uint32_t value = static_cast<std::uint32_t>(v);
    entry.SetValue(kValueNames[v], platform::kRegDword, &value, 4);
  }
  const std::string name = "Direction";
  platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);
  for (auto _ : state) {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    benchmark::DoNotOptimize(entry.QueryValue(name, nullptr, &value, &size));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_SnapshotReadDword)->Threads(1)->Threads(4);

// Opening a key by its full path.
void BM_KeyOpen(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  RegKey entry;
  if (RegKey::Create(RegRoot::kLocalMachine, "Software\\Bench\\Read\\2", kKeyAllAccess, nullptr, &entry,
                     nullptr) != kSuccess) {
    state.SkipWithError("cannot create the key");
    return;
  }
  for (auto _ : state) {
    RegKey opened;
    benchmark::DoNotOptimize(
        RegKey::Open(RegRoot::kLocalMachine, "Software\\Bench\\Read\\2", platform::kKeyRead, &opened));
  }
}
BENCHMARK(BM_KeyOpen);

// A process that runs `work` each time the benchmark asks, so that the
// commits it makes are another process's.
class Helper {
 public:
  explicit Helper(std::function<bool(std::uint32_t)> work) {
    if (pipe(request_) != 0 || pipe(done_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(request_[1]);
      close(done_[0]);
      std::uint32_t round = 0;
      char c;
      while (read(request_[0], &c, 1) == 1) {
        bool ok = work(++round);
        if (write(done_[1], ok ? "y" : "n", 1) != 1) break;
      }
      _exit(0);
    }
  }
  ~Helper() {
    close(request_[1]);
    if (pid_ > 0) rlx_bench::WaitForChildWithin(pid_, nullptr);
    close(request_[0]);
    close(done_[0]);
    close(done_[1]);
  }
  bool Run() {
    char c = 0;
    return pid_ > 0 && write(request_[1], "x", 1) == 1 && rlx_bench::ReadByteWithin(done_[0], &c) && c == 'y';
  }

 private:
  pid_t pid_ = -1;
  int request_[2] = {-1, -1};
  int done_[2] = {-1, -1};
};

// Reads a whole list in a snapshot as the list stores do: Num, then each
// entry's key and all its values. False when it is not whole.
bool ReadList(RegRoot root, const char* path, int entries) {
  platform::ReadSnapshot snapshot(root);
  RegKey list;
  std::uint32_t count = 0, size = 4;
  if (RegKey::Open(root, path, platform::kKeyRead, &list) != kSuccess ||
      list.QueryValue("Num", nullptr, &count, &size) != kSuccess || count != static_cast<std::uint32_t>(entries))
    return false;
  char buffer[256];
  for (int i = 0; i < entries; ++i) {
    RegKey entry;
    if (list.OpenSubKey(std::to_string(i), platform::kKeyRead, &entry) != kSuccess) return false;
    for (const char* name : kValueNames) {
      std::uint32_t length = sizeof buffer;
      if (entry.QueryValue(name, nullptr, buffer, &length) != kSuccess) return false;
    }
  }
  return true;
}

// ReadAppRules-like: the whole list of n entries read in a snapshot right
// after another process changed one value of one entry.
void BM_ReadListAfterForeignCommit(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  const int entries = static_cast<int>(state.range(0));
  const std::string path = "Software\\Bench\\Rules" + std::to_string(entries);
  {
    RegKey list;
    platform::Transaction txn(RegRoot::kLocalMachine);
    if (RegKey::Create(RegRoot::kLocalMachine, path, kKeyAllAccess, nullptr, &list, nullptr) != kSuccess ||
        !WriteEntries(list, 1, entries) || txn.Commit() != kSuccess) {
      state.SkipWithError("cannot write the list");
      return;
    }
  }
  Helper helper([&](std::uint32_t round) {
    RegKey entry;
    return RegKey::Open(RegRoot::kLocalMachine, path + "\\" + std::to_string(entries / 2), kKeyAllAccess,
                        &entry) == kSuccess &&
           entry.SetValue("Flags", platform::kRegDword, &round, 4) == kSuccess;
  });
  if (!ReadList(RegRoot::kLocalMachine, path.c_str(), entries)) state.SkipWithError("cannot read the list");
  for (auto _ : state) {
    state.PauseTiming();
    bool ok = helper.Run();
    state.ResumeTiming();
    if (!ok || !ReadList(RegRoot::kLocalMachine, path.c_str(), entries)) {
      state.SkipWithError("the list was not whole");
      break;
    }
  }
}
BENCHMARK(BM_ReadListAfterForeignCommit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same read with nothing committed in between.
void BM_ReadList(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  const int entries = static_cast<int>(state.range(0));
  const std::string path = "Software\\Bench\\Rules" + std::to_string(entries);
  for (auto _ : state) {
    if (!ReadList(RegRoot::kLocalMachine, path.c_str(), entries)) {
      state.SkipWithError("the list was not whole (run after BM_ReadListAfterForeignCommit)");
      break;
    }
  }
}
BENCHMARK(BM_ReadList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One value of a key with n sub-keys (argument 0) read right after
// another process changed that value, in a read snapshot (argument 1 = 1,
// which makes the mirror whole) or outside one. One value changed, so the
// catch-up should cost the same at 100 sub-keys as at 10,000.
void BM_WideKeyReadAfterForeignCommit(benchmark::State& state) {
  rlx_bench::UseBenchPrefix();
  const int sub_keys = static_cast<int>(state.range(0));
  const bool in_snapshot = state.range(1) == 1;
  const std::string path = "Software\\Bench\\Wide" + std::to_string(sub_keys);
  RegKey wide;
  {
    platform::Transaction txn(RegRoot::kLocalMachine);
    bool ok = RegKey::Create(RegRoot::kLocalMachine, path, kKeyAllAccess, nullptr, &wide, nullptr) == kSuccess;
    for (int k = 0; ok && k < sub_keys; ++k) {
      RegKey child;
      std::uint32_t value = static_cast<std::uint32_t>(k);
      ok = wide.CreateSubKey("Entry" + std::to_string(k), kKeyAllAccess, nullptr, &child, nullptr) == kSuccess &&
           child.SetValue("Flags", platform::kRegDword, &value, 4) == kSuccess &&
           child.SetValue("Digest", platform::kRegBinary, "0123456789abcdefghij", 20) == kSuccess;
    }
    if (!ok || txn.Commit() != kSuccess) {
      state.SkipWithError("cannot write the wide key");
      return;
    }
  }
  Helper helper([&](std::uint32_t round) {
    RegKey key;
    return RegKey::Open(RegRoot::kLocalMachine, path, kKeyAllAccess, &key) == kSuccess &&
           key.SetValue("Count", platform::kRegDword, &round, 4) == kSuccess;
  });
  if (!helper.Run()) state.SkipWithError("the helper failed");
  std::uint32_t expected = 1;
  for (auto _ : state) {
    state.PauseTiming();
    ++expected;
    bool ok = helper.Run();
    state.ResumeTiming();
    std::uint32_t value = 0, size = 4;
    {
      std::optional<platform::ReadSnapshot> snapshot;
      if (in_snapshot) snapshot.emplace(RegRoot::kLocalMachine);
      ok = ok && wide.QueryValue("Count", nullptr, &value, &size) == kSuccess && value == expected;
    }
    if (!ok) {
      state.SkipWithError("did not see the new value");
      break;
    }
  }
  state.SetLabel(in_snapshot ? "in a snapshot" : "no snapshot");
}
BENCHMARK(BM_WideKeyReadAfterForeignCommit)
    ->ArgsProduct({{100, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One value read right after another process's one-value commit to the
// large hive.
void BM_LargeHiveReadAfterForeignCommit(benchmark::State& state) {
  if (!EnsureBigHive()) {
    state.SkipWithError("cannot write the large hive");
    return;
  }
  Helper helper([](std::uint32_t round) {
    RegKey key;
    return RegKey::Open(RegRoot::kCurrentUser, "Software\\Big\\P3\\K3", kKeyAllAccess, &key) == kSuccess &&
           key.SetValue("Value", platform::kRegDword, &round, 4) == kSuccess;
  });
  RegKey key;
  if (RegKey::Open(RegRoot::kCurrentUser, "Software\\Big\\P90\\K900", platform::kKeyRead, &key) != kSuccess) {
    state.SkipWithError("cannot open the key");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    bool ok = helper.Run();
    state.ResumeTiming();
    std::uint32_t value = 0, size = 4;
    if (!ok || key.QueryValue("Value", nullptr, &value, &size) != kSuccess) {
      state.SkipWithError("the read failed");
      break;
    }
  }
}
BENCHMARK(BM_LargeHiveReadAfterForeignCommit)->Unit(benchmark::kMillisecond);

// One durable write outside a transaction to the large hive.
void BM_LargeHiveSingleWrite(benchmark::State& state) {
  if (!EnsureBigHive()) {
    state.SkipWithError("cannot write the large hive");
    return;
  }
  RegKey key;
  if (RegKey::Open(RegRoot::kCurrentUser, "Software\\Big\\P10\\K10", kKeyAllAccess, &key) != kSuccess) {
    state.SkipWithError("cannot open the key");
    return;
  }
  std::uint32_t value = 0;
  for (auto _ : state) {
    ++value;
    if (key.SetValue("Value", platform::kRegDword, &value, 4) != kSuccess) {
      state.SkipWithError("the write failed");
      break;
    }
  }
}
BENCHMARK(BM_LargeHiveSingleWrite)->Unit(benchmark::kMillisecond);

// Lists the 10,000 sub-keys of one key with their values, as an export does.
void BM_ListFlatSubKeys(benchmark::State& state) {
  if (!EnsureBigHive()) {
    state.SkipWithError("cannot write the large hive");
    return;
  }
  RegKey flat;
  if (RegKey::Open(RegRoot::kCurrentUser, "Software\\Flat", platform::kKeyRead, &flat) != kSuccess) {
    state.SkipWithError("cannot open the key");
    return;
  }
  for (auto _ : state) {
    int listed = 0;
    std::string name, value_name;
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; flat.EnumSubKey(i, &name) == kSuccess; ++i) {
      RegKey child;
      if (flat.OpenSubKey(name, platform::kKeyRead, &child) != kSuccess) break;
      for (std::uint32_t v = 0; child.EnumValue(v, &value_name, nullptr, &data) == kSuccess; ++v) {
      }
      ++listed;
    }
    if (listed != kFlatKeys) {
      state.SkipWithError("the listing was short");
      break;
    }
  }
}
BENCHMARK(BM_ListFlatSubKeys)->Unit(benchmark::kMillisecond);

}  // namespace
