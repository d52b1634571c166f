/*
 * Keeps connection records in a hash map by id and copies them in and out under a lock, so
 * changing a looked-up record has no effect until PutConnRecord stores it.
 */
#include "core/monitor/connection_table.h"

#include <mutex>

bool CConnectionTable::LookupConnection(std::uint32_t id, CConnRecord* record) const {
  std::lock_guard guard(lock_);
  const auto found = records_.find(id);
  if (found == records_.end()) return false;
  *record = found->second;
  return true;
}

void CConnectionTable::PutConnRecord(const CConnRecord& record) {
  std::lock_guard guard(lock_);
  records_.insert_or_assign(record.connection_id, record);
}

bool CConnectionTable::Remove(std::uint32_t id) {
  std::lock_guard guard(lock_);
  return records_.erase(id) > 0;
}

void CConnectionTable::RemoveAll() {
  std::lock_guard guard(lock_);
  records_.clear();
}

std::size_t CConnectionTable::RemoveLoaded() {
  std::lock_guard guard(lock_);
  return std::erase_if(records_, [](const auto& entry) { return entry.second.loaded != 0; });
}

bool CConnectionTable::FindPathOfProcess(std::uint32_t process_id, std::string* path) const {
  std::lock_guard guard(lock_);
  // A linear scan, since the map is keyed by connection id and not by process.
  for (const auto& [id, record] : records_) {
    if (record.process_id == process_id) {
      *path = record.application_path;
      return true;
    }
  }
  return false;
}

void CConnectionTable::ForEach(const std::function<void(const CConnRecord&)>& visit) const {
  std::lock_guard guard(lock_);
  // The lock is recursive, so `visit` may call the table's reading methods, but it must not add or
  // remove entries: that can invalidate the iterator of this loop.
  for (const auto& [id, record] : records_) visit(record);
}

std::size_t CConnectionTable::size() const {
  std::lock_guard guard(lock_);
  return records_.size();
}
