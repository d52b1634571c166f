// A fresh prefix, a fake clock in a fixed time zone with daylight saving
// (Central European), empty statistics and bandwidth history, the core's
// texts and a connection table for the logs, for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/core_strings.h"
#include "core/monitor/connection_table.h"
#include "core/stats/bandwidth_history.h"
#include "core/stats/daily_log.h"
#include "core/stats/logs_connections.h"
#include "core/stats/stat_stores.h"
#include "platform/base/fake_clock.h"
#include "platform/res/resource_bundle.h"
#include "tests/support/temp_prefix.h"

namespace rlx_test {

// Fake wall time, converted to local time by the host's rules for TZ.
class ZonedFakeClock : public platform::FakeClock {
 public:
  platform::BrokenDownTime ToLocal(std::int64_t unix_ms) override {
    return platform::SystemClock().ToLocal(unix_ms);
  }
};

// Central European time: UTC+1, UTC+2 from the last Sunday of March 02:00
// to the last Sunday of October 03:00.
inline constexpr char kTestZone[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// The moment of a local time in the test zone, in ms since 1970.
inline std::int64_t LocalMs(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&fields)) * 1000;
}

class StatsTest : public ::testing::Test {
 protected:
  StatsTest() {
    const char* zone = std::getenv("TZ");
    if (zone != nullptr) saved_zone_ = zone;
    setenv("TZ", kTestZone, 1);
    tzset();
    platform::res::ResourceBundle bundle;
    AddCoreStrings(&bundle.strings);
    platform::res::InstallResources(bundle);
    SetTime(LocalMs(2026, 3, 10, 12, 0, 0));
    ResetStatistics();
    ResetBandwidthHistory();
    SetLogsConnectionTable(&table_);
  }
  ~StatsTest() override {
    CloseDailyLog();
    SetLogsConnectionTable(nullptr);
    ResetStatistics();
    ResetBandwidthHistory();
    platform::res::InstallResources({});
    if (saved_zone_) {
      setenv("TZ", saved_zone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  void SetTime(std::int64_t unix_ms) { clock_.SetUnixTimeMs(unix_ms); }

  ScopedTempPrefix prefix_;
  ZonedFakeClock clock_;
  platform::ScopedClock scoped_clock_{clock_};
  CConnectionTable table_;
  std::optional<std::string> saved_zone_;
};

}  // namespace rlx_test
