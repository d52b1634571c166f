#include "core/stats/reports_log.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "core/engine/engine_status.h"
#include "core/monitor/conn_record.h"
#include "core/stats/logs_connections.h"
#include "core/stats/stat_stores.h"
#include "core/stats/stats_file.h"
#include "core/util/logs_folder.h"
#include "core/wire/agent_client.h"
#include "platform/base/bytes.h"
#include "platform/base/clock.h"
#include "platform/base/crt.h"

namespace {

// Far beyond any real state (full stores and days of long names, tens of
// thousands of connections); the rest of a larger file is never read.
constexpr std::size_t kReportsReadLimit = std::size_t{64} << 20;

// One save at a time, so an older state never replaces a newer one.
std::mutex g_save_lock;

std::uint32_t NowSeconds() { return static_cast<std::uint32_t>(platform::UnixTimeMs() / 1000); }

// The statistics part of the file, read before any lock is taken.
struct StoredStats {
  CStatList app_traffic;
  CStatMap remote_traffic;
  CStatList app_refusal;
  CStatMap remote_refusal;
  std::array<DayStats, kStatDays> days;
};

// A store's count, checked against the limit and against the bytes left
// (every record takes at least its fixed part) before anything is read.
bool ReadStoreCount(platform::ByteReader& reader, std::uint32_t* count) {
  return reader.GetLe32(count) && *count <= kStoredStoreLimit &&
         std::uint64_t{*count} * CStatRecord::kFixedStoredSize <= reader.remaining();
}

bool ReadStatList(platform::ByteReader& reader, CStatList* list) {
  std::uint32_t count = 0;
  if (!ReadStoreCount(reader, &count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    CStatRecord record;
    if (!record.Read(reader)) return false;
    if (CStatRecord* same = list->Find(record.name)) {
      // A damaged file may name a program twice; the first one is the
      // one a lookup finds, so it takes the later copy's numbers too.
      *same = record;
    } else {
      list->Append(std::move(record));
    }
  }
  return true;
}

bool ReadStatMap(platform::ByteReader& reader, CStatMap* map) {
  std::uint32_t count = 0;
  if (!ReadStoreCount(reader, &count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    CStatRecord record;
    if (!record.Read(reader)) return false;
    (*map)[record.key] = std::move(record);
  }
  return true;
}

bool ReadStats(platform::ByteReader& reader, StoredStats* stats) {
  if (!ReadStatList(reader, &stats->app_traffic) || !ReadStatMap(reader, &stats->remote_traffic) ||
      !ReadStatList(reader, &stats->app_refusal) || !ReadStatMap(reader, &stats->remote_refusal)) {
    return false;
  }
  for (DayStats& day : stats->days) {
    if (!day.Read(reader)) return false;
  }
  std::uint32_t trailer = 0;
  return reader.GetLe32(&trailer) && trailer == kReportsTrailer;
}

template <typename Records>
std::size_t StoredStoreSize(const Records& records) {
  std::size_t size = 4;
  std::uint32_t written = 0;
  for (const auto& item : records) {
    if (written++ == kStoredStoreLimit) break;
    if constexpr (std::is_same_v<Records, CStatMap>) {
      size += item.second.StoredSize();
    } else {
      size += item.StoredSize();
    }
  }
  return size;
}

template <typename Records>
void WriteStore(platform::ByteWriter& writer, const Records& records) {
  writer.PutLe32(static_cast<std::uint32_t>(std::min<std::size_t>(records.size(), kStoredStoreLimit)));
  std::uint32_t written = 0;
  for (const auto& item : records) {
    if (written++ == kStoredStoreLimit) break;
    if constexpr (std::is_same_v<Records, CStatMap>) {
      item.second.Write(writer);
    } else {
      item.Write(writer);
    }
  }
}

}  // namespace

std::string ReportsLogPath() { return GetLogsFolder() + "reports.log"; }

std::string ReportsFileBytes() {
  CConnectionTable* table = LogsConnectionTable();
  std::unique_lock<platform::CriticalSection> table_lock;
  if (table != nullptr) table_lock = std::unique_lock(table->Lock());
  std::lock_guard stats_lock(StatsLock);
  std::vector<CConnRecord> connections;
  if (table != nullptr) {
    connections.reserve(table->size());
    table->ForEach([&](const CConnRecord& record) { connections.push_back(record); });
  }
  std::size_t size = 16;  // version, period start, n, trailer
  for (const CConnRecord& record : connections) size += record.StoredSize();
  size += StoredStoreSize(AppTrafficList.records()) + StoredStoreSize(RemoteTrafficMap) +
          StoredStoreSize(AppRefusalList.records()) + StoredStoreSize(RemoteRefusalMap);
  for (const DayStats& day : DayStatsTable) size += day.StoredSize();

  std::string bytes(size, '\0');
  platform::ByteWriter writer({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  writer.PutLe32(kStatsFileVersion);
  writer.PutLe32(StatsPeriodStart);
  writer.PutLe32(static_cast<std::uint32_t>(connections.size()));
  for (const CConnRecord& record : connections) record.Write(writer);
  WriteStore(writer, AppTrafficList.records());
  WriteStore(writer, RemoteTrafficMap);
  WriteStore(writer, AppRefusalList.records());
  WriteStore(writer, RemoteRefusalMap);
  for (const DayStats& day : DayStatsTable) day.Write(writer);
  writer.PutLe32(kReportsTrailer);
  return bytes;
}

void SaveReports() {
  std::lock_guard save(g_save_lock);
  const std::string path = ReportsLogPath();
  CreateFileForEveryone(path, true);
  ReplaceStatsFile(path, "reports.log", ReportsFileBytes(), "Report information not saved");
}

void LoadReports(CProcessInfoSource& agent) {
  const std::string path = ReportsLogPath();
  CreateFileForEveryone(path, true);
  std::vector<std::uint8_t> bytes;
  const bool readable = ReadStatsFile(path, kReportsReadLimit, &bytes);
  platform::ByteReader reader(bytes);
  std::uint32_t version = 0;
  if (!readable || !reader.GetLe32(&version) || !StatsFileVersionAccepted(version)) {
    std::lock_guard stats_lock(StatsLock);
    StatsPeriodStart = NowSeconds();
    return;
  }

  // Everything is read and the agent asked before any lock is taken.
  std::uint32_t period_start = 0;
  std::uint32_t count = 0;
  reader.GetLe32(&period_start);
  reader.GetLe32(&count);
  std::vector<CConnRecord> connections;
  for (std::uint32_t i = 0; i < count; ++i) {
    CConnRecord record;
    if (!record.Read(reader)) break;
    connections.push_back(std::move(record));
  }
  auto stats = std::make_unique<StoredStats>();
  const bool stats_whole = reader.ok() && ReadStats(reader, stats.get());

  // An exchange that brings no answer (no agent, or one that let the pipe's
  // time-out pass) ends the questions: the records left are dropped, so a
  // hung agent costs start-up one time-out, not one per connection.
  std::vector<CConnRecord> confirmed;
  for (CConnRecord& record : connections) {
    AgentProcessInfo info;
    if (!agent.QueryProcess(record.process_id, 0, 0, &info)) break;
    if (info.found != 0 && platform::EqualsNoCase(info.program_path, record.application_path)) {
      confirmed.push_back(std::move(record));
    }
  }

  CConnectionTable* table = LogsConnectionTable();
  std::unique_lock<platform::CriticalSection> table_lock;
  if (table != nullptr) table_lock = std::unique_lock(table->Lock());
  std::lock_guard stats_lock(StatsLock);
  if (table != nullptr) {
    for (const CConnRecord& record : confirmed) table->PutConnRecord(record);
    if (EngineResetFlag() != 0) table->RemoveAll();
  }
  if (stats_whole) {
    AppTrafficList = std::move(stats->app_traffic);
    RemoteTrafficMap = std::move(stats->remote_traffic);
    AppRefusalList = std::move(stats->app_refusal);
    RemoteRefusalMap = std::move(stats->remote_refusal);
    DayStatsTable = std::move(stats->days);
    StatsPeriodStart = period_start;
  } else {
    AppTrafficList.clear();
    RemoteTrafficMap.clear();
    AppRefusalList.clear();
    RemoteRefusalMap.clear();
    for (DayStats& day : DayStatsTable) day.Reset();
    StatsPeriodStart = NowSeconds();
  }
}

void LoadReports() {
  platform::PipeClient pipe;
  OpenAgentPipe(&pipe);
  CAgentPipeSource agent(&pipe);
  LoadReports(agent);
}
