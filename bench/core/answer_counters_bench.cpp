// The answer counters on the engine read thread's path: DecideFromCounters
// for a program without parent whose Cache entry is the last of 1,000 and
// 10,000 (target at 10,000: under 10 us, whatever the number of programs),
//  - with nothing committed in between;
//  - right after this process counted an answer of another program (one
//    commit to the Cache key between two decisions).
// The prefix is a fresh folder under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/bench_prefix.h"
#include "core/engine/answer_counters.h"
#include "core/engine/request_matching.h"
#include "core/util/registry_values.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/transaction.h"

namespace {

using platform::kSuccess;
using platform::RegKey;
using platform::RegRoot;

Sha1Digest DigestOf(std::uint32_t index);

// A connection request of a program without parent, whose digest is that
// of Cache entry `index`.
CAppRequest RequestOf(std::uint32_t index) {
  CAppRequest request(
      EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 10, 1, 0x0A000001, 1, 2, 0));
  request.program_path = "C:\\App\\app.exe";
  request.program_digest = DigestOf(index);
  return request;
}

Sha1Digest DigestOf(std::uint32_t index) {
  Sha1Digest digest{};
  digest[0] = 0xAB;
  for (int b = 0; b < 4; ++b)
    digest[static_cast<std::size_t>(16 + b)] = static_cast<std::uint8_t>(index >> (8 * b));
  return digest;
}

// Fills AppCtrl\Cache of a fresh prefix hive with `entries` programs that
// the user allowed five times each; once per size.
bool FillCache(std::uint32_t entries) {
  rlx_bench::UseBenchPrefix();
  const std::string path = std::string(kProductKey) + "\\AppCtrl\\Cache";
  RegKey cache;
  if (RegKey::Create(RegRoot::kLocalMachine, path, platform::kKeyAllAccess, nullptr, &cache, nullptr) !=
      kSuccess)
    return false;
  std::uint32_t have = 0, size = 4;
  cache.QueryValue("Num", nullptr, &have, &size);
  platform::Transaction txn(RegRoot::kLocalMachine);
  const std::uint32_t allowed = 5;
  for (std::uint32_t i = have; i < entries; ++i) {
    RegKey entry;
    const Sha1Digest digest = DigestOf(i);
    if (cache.CreateSubKey(std::to_string(i), platform::kKeyAllAccess, nullptr, &entry, nullptr) !=
            kSuccess ||
        entry.SetValue("SHA1", platform::kRegBinary, digest.data(), 20) != kSuccess ||
        entry.SetValue("NumAllowed", platform::kRegDword, &allowed, 4) != kSuccess)
      return false;
  }
  if (entries > have && cache.SetValue("Num", platform::kRegDword, &entries, 4) != kSuccess) return false;
  return txn.Commit() == kSuccess;
}

void BM_DecideFromCounters(benchmark::State& state) {
  const auto entries = static_cast<std::uint32_t>(state.range(0));
  if (!FillCache(entries)) {
    state.SkipWithError("cannot fill the Cache key");
    return;
  }
  CAppRequest request = RequestOf(entries - 1);
  for (auto _ : state) {
    if (DecideFromCounters(&request) != kDecideAllowByCache) {
      state.SkipWithError("wrong decision");
      break;
    }
  }
}

void BM_DecideAfterCounting(benchmark::State& state) {
  const auto entries = static_cast<std::uint32_t>(state.range(0));
  if (!FillCache(entries)) {
    state.SkipWithError("cannot fill the Cache key");
    return;
  }
  CAppRequest request = RequestOf(entries - 1);
  const CAppRequest other = RequestOf(entries / 2);
  int count = 5;
  for (auto _ : state) {
    state.PauseTiming();
    WriteCacheCounter(other, kNumAllowed, ++count);
    state.ResumeTiming();
    if (DecideFromCounters(&request) != kDecideAllowByCache) {
      state.SkipWithError("wrong decision");
      break;
    }
  }
}
// All of one size before the next: the Cache only grows.
BENCHMARK(BM_DecideFromCounters)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecideAfterCounting)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecideFromCounters)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecideAfterCounting)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
