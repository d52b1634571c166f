// "reports.log" as LoadReports reads it: the input is the file. Whatever
// it holds, the load ends in a state that saves and loads back to the very
// same bytes (a damaged file ends in the empty state, which does too).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/monitor/connection_table.h"
#include "core/stats/logs_connections.h"
#include "core/stats/reports_log.h"
#include "core/stats/stat_stores.h"
#include "fuzz/support/fuzz_prefix.h"
#include "platform/base/fake_clock.h"

namespace {

// Knows no process: the stored connections are read and dropped, so the
// state compared is the statistics' (the connection records have their
// own target).
class NoAgent : public CProcessInfoSource {
 public:
  bool QueryProcess(std::uint32_t, std::uint32_t, std::uint32_t, AgentProcessInfo* info) override {
    *info = AgentProcessInfo{};
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlx_fuzz::FuzzPrefix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::FakeClock clock;
  static platform::ScopedClock scoped(clock);
  static CConnectionTable table;
  static NoAgent agent;
  SetLogsConnectionTable(&table);
  table.RemoveAll();
  ResetStatistics();

  rlx_fuzz::WriteInputFile(ReportsLogPath(), data, size);
  LoadReports(agent);
  const std::string first = ReportsFileBytes();
  rlx_fuzz::WriteInputFile(ReportsLogPath(), first.data(), first.size());
  table.RemoveAll();
  ResetStatistics();
  LoadReports(agent);
  if (ReportsFileBytes() != first) abort();
  return 0;
}
