// "bandwidth.log" as LoadBandwidthLog reads it: the input is the file.
// Whatever it holds, the load ends in a history that saves and loads back
// to the very same bytes, of the file's one size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/stats/bandwidth_history.h"
#include "core/stats/bandwidth_log.h"
#include "fuzz/support/fuzz_prefix.h"
#include "platform/base/fake_clock.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlx_fuzz::FuzzPrefix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::FakeClock clock;
  static platform::ScopedClock scoped(clock);
  ResetBandwidthHistory();
  rlx_fuzz::WriteInputFile(BandwidthLogPath(), data, size);
  LoadBandwidthLog();
  const std::string first = BandwidthFileBytes();
  if (first.size() != kBandwidthFileSize) abort();
  rlx_fuzz::WriteInputFile(BandwidthLogPath(), first.data(), first.size());
  ResetBandwidthHistory();
  LoadBandwidthLog();
  if (BandwidthFileBytes() != first) abort();
  return 0;
}
