// How long the installation-time program scan takes over a whole drive: the
// host's root (Z:, not scanned by default, since the scan walks only fixed
// drives and Z: is a remote one) and, for scale, Z:\usr. Run by hand; each
// walk is timed once, as an install would run it once.
#include <benchmark/benchmark.h>

#include "bench/support/bench_prefix.h"
#include "setup/program_scan.h"

namespace {

void BM_ScanDrive(benchmark::State& state, const char* folder) {
  rlx_bench::UseBenchPrefix();
  for (auto _ : state) {
    ClearSetupKnownAppsFound();
    ScanDirectory(folder);
  }
}

BENCHMARK_CAPTURE(BM_ScanDrive, host_usr, "Z:\\usr\\")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanDrive, host_root, "Z:\\")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
