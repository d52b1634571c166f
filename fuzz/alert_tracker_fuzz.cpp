// The alert tracker file read from arbitrary bytes, and the days a trim
// would drop by those records for arbitrary log sizes and limits. Checks:
// whole records round-trip byte for byte, a trim never cuts into the header
// or past the end of the log, and it drops exactly the leading days whose
// sizes it removes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alerts/alert_tracker.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::uint64_t header = provider.ConsumeIntegralInRange<std::uint64_t>(0, 1 << 20);
  const std::uint64_t master = provider.ConsumeIntegral<std::uint32_t>();
  const std::uint64_t limit = provider.ConsumeIntegral<std::uint32_t>();
  const std::vector<std::uint8_t> bytes = provider.ConsumeRemainingBytes<std::uint8_t>();

  const std::vector<TrackerRecord> records = ParseTrackerRecords(bytes);
  Check(records.size() == bytes.size() / kTrackerRecordSize);
  const std::string encoded = EncodeTrackerRecords(records);
  Check(encoded.size() == records.size() * kTrackerRecordSize);
  Check(std::equal(encoded.begin(), encoded.end(), bytes.begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

  const AlertTrimPlan plan = DropOldestAlertDays(records, header, master, limit);
  Check(plan.dropped_days <= records.size());
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < plan.dropped_days; ++i) sum += records[i].size;
  Check(sum == plan.drop_bytes);
  if (plan.dropped_days > 0) {
    Check(header < master);
    Check(plan.drop_bytes <= master - header);
    // Nothing is dropped once the log fits: the last day dropped was needed.
    Check(master - (plan.drop_bytes - records[plan.dropped_days - 1].size) > limit);
  }
  if (master <= limit) Check(plan.dropped_days == 0);
  return 0;
}
