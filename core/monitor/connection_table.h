// ConnectionTable: the live connections of programs by the engine's
// connection id. The application object owns the one table; the engine
// read thread fills it, the connection views read it and remove entries,
// and "reports.log" saves and restores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "core/monitor/conn_record.h"
#include "platform/sync/critical_section.h"

// Every member takes the table's lock (ConnectionTableLock) for its own
// work; a caller that needs several steps to be seen as one holds Lock()
// around them (the lock is recursive). Any thread.
class CConnectionTable {
 public:
  // ConnectionTableLock. Never held while KnownProcesses is locked; it
  // is held across the agent's answer for a new connection's program.
  platform::CriticalSection& Lock() const { return lock_; }

  // Copies the entry of `id` into *record; false when there is none.
  bool LookupConnection(std::uint32_t id, CConnRecord* record) const;
  // Stores a copy under the record's connection id, replacing any entry
  // with that id.
  void PutConnRecord(const CConnRecord& record);
  // Removes the entry of `id`; false when there was none.
  bool Remove(std::uint32_t id);
  void RemoveAll();
  // Removes the records restored from "reports.log" that no live event has
  // confirmed; returns how many went.
  std::size_t RemoveLoaded();
  // The application path of the first entry (in the map's order) of
  // process `process_id`; false when it has none.
  bool FindPathOfProcess(std::uint32_t process_id, std::string* path) const;
  // Calls `visit` for every entry in the map's order, under the lock.
  void ForEach(const std::function<void(const CConnRecord&)>& visit) const;
  std::size_t size() const;

 private:
  mutable platform::CriticalSection lock_;
  std::unordered_map<std::uint32_t, CConnRecord> records_;
};
