#include "console/controls/connection_rows.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "console/controls/list_strings.h"
#include "core/config/protocol_mask.h"
#include "core/util/ipv4_text.h"
#include "core/util/number_text.h"
#include "core/util/path_text.h"
#include "platform/base/crt.h"
#include "platform/res/resource_bundle.h"

namespace {

constexpr std::uint16_t kRemoteEndFlag = 0x0001;

bool HasRemoteEnd(const CConnRecord& record) { return (record.flags & kRemoteEndFlag) != 0; }

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

std::string RangeText(std::uint32_t first, std::uint32_t last, std::string (*text)(std::uint32_t)) {
  return first == last ? text(first) : text(first) + " - " + text(last);
}

std::string PortText(std::uint32_t port) { return std::to_string(port); }

std::int64_t ClampedBytes(std::uint64_t bytes) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
}

// File names without case, then whole paths without case; 0 for the same
// path.
int PathOrder(const CConnRecord& a, const CConnRecord& b) {
  if (platform::EqualsNoCase(a.application_path, b.application_path)) return 0;
  const int by_name = platform::CompareNoCase(GetFileNameFromPath(a.application_path),
                                              GetFileNameFromPath(b.application_path));
  if (by_name != 0) return by_name < 0 ? -1 : 1;
  return platform::CompareNoCase(a.application_path, b.application_path) < 0 ? -1 : 1;
}

// Two connections of the same program: never reversed by the direction.
int SameProgramOrder(const CConnRecord& a, const CConnRecord& b) {
  if (HasRemoteEnd(a) != HasRemoteEnd(b)) return HasRemoteEnd(a) ? 1 : -1;
  if (HasRemoteEnd(a)) {
    if (const int order = Sign(a.first_address, b.first_address); order != 0) return order;
  }
  if (const int order = Sign(a.first_port, b.first_port); order != 0) return order;
  if (const int order = Sign(a.bits, b.bits); order != 0) return order;
  if (const int order = Sign(a.bytes, b.bytes); order != 0) return order;
  return Sign(a.process_id, b.process_id);
}

int NameOrder(const CConnRecord& a, const CConnRecord& b, int key) {
  const int order = PathOrder(a, b);
  if (order == 0) return SameProgramOrder(a, b);
  return (key == -1 || key == -6) ? -order : order;
}

// The records of the rows, copied at once; the rows' item data are
// rewritten to point at their copies while the list sorts.
struct SortSnapshot {
  std::vector<CConnRecord> records;
  std::vector<bool> found;
  int key = 1;
};

int CompareSnapshotRows(std::uintptr_t a, std::uintptr_t b, std::uintptr_t context) {
  const auto* snapshot = reinterpret_cast<const SortSnapshot*>(context);
  if (!snapshot->found[a] || !snapshot->found[b]) return 0;
  return CompareConnections(snapshot->records[a], snapshot->records[b], snapshot->key);
}

}  // namespace

void InsertConnectionColumns(platform::ui::ListView& list, const int (&widths)[kConnColumns]) {
  static constexpr std::uint32_t kTitles[kConnColumns] = {kIdsColumnApplication, kIdsColumnAddresses,
                                                          kIdsColumnServices,    kIdsColumnProtocol,
                                                          kIdsColumnTraffic,     kIdsColumnPid,
                                                          kIdsColumnPath};
  for (int i = 0; i < kConnColumns; ++i)
    list.InsertColumn(i, platform::res::LoadString(kTitles[i]), widths[i] > 0 ? widths[i] : 60);
  // Sized once all are in, so that only the last one fills the rest.
  for (int i = 0; i < kConnColumns; ++i) {
    if (widths[i] < 0) list.SetColumnWidth(i, widths[i]);
  }
}

std::string ConnectionAddressText(const CConnRecord& record, const std::string& listening) {
  if (!HasRemoteEnd(record)) return listening;
  return RangeText(record.first_address, record.last_address, FormatIpAddress);
}

std::string ConnectionServiceText(const CConnRecord& record, const std::string& listening) {
  if (!HasRemoteEnd(record) && record.last_port == 0) return listening;
  return RangeText(record.first_port, record.last_port, PortText);
}

void SetConnectionRowTexts(platform::ui::ListView& list, int row, const CConnRecord& record,
                           const std::string& listening) {
  list.SetItemText(row, kConnColumnAddresses, ConnectionAddressText(record, listening));
  list.SetItemText(row, kConnColumnServices, ConnectionServiceText(record, listening));
  list.SetItemText(row, kConnColumnProtocol, ProtocolMaskText(record.bits));
  list.SetItemText(row, kConnColumnTraffic, FormatInt64(ClampedBytes(record.bytes), 10, true));
}

platform::ui::ListRow ConnectionRow(const CConnRecord& record, int image, const std::string& listening) {
  platform::ui::ListRow row;
  row.texts = {GetFileNameFromPath(record.application_path),
               ConnectionAddressText(record, listening),
               ConnectionServiceText(record, listening),
               ProtocolMaskText(record.bits),
               FormatInt64(ClampedBytes(record.bytes), 10, true),
               std::to_string(record.process_id),
               record.application_path};
  row.data = record.connection_id;
  row.image = image;
  return row;
}

int AddConnectionRow(platform::ui::ListView& list, const CConnRecord& record, int image,
                     const std::string& listening) {
  const int row = list.InsertItem(list.item_count(), GetFileNameFromPath(record.application_path), image);
  if (row < 0) return row;
  list.SetItemData(row, record.connection_id);
  SetConnectionRowTexts(list, row, record, listening);
  list.SetItemText(row, kConnColumnPid, std::to_string(record.process_id));
  list.SetItemText(row, kConnColumnPath, record.application_path);
  return row;
}

int FindConnectionRow(const platform::ui::ListView& list, std::uint32_t id) {
  return list.FindItemByData(id);
}

int CompareConnections(const CConnRecord& a, const CConnRecord& b, int key) {
  int order = 0;
  switch (key < 0 ? -key : key) {
    case 2:
      if (HasRemoteEnd(a) && HasRemoteEnd(b)) {
        order = Sign(a.first_address, b.first_address);
      } else if (HasRemoteEnd(a) != HasRemoteEnd(b)) {
        order = HasRemoteEnd(a) ? 1 : -1;
      }
      break;
    case 3: order = Sign(a.first_port, b.first_port); break;
    case 4: order = Sign(a.bits, b.bits); break;
    case 5: order = Sign(a.bytes, b.bytes); break;
    case 6: order = Sign(a.process_id, b.process_id); break;
    default: return NameOrder(a, b, key);
  }
  if (order == 0) return NameOrder(a, b, key);
  return key < 0 ? -order : order;
}

void SortConnectionRows(platform::ui::ListView& list, const CConnectionTable& table, int key) {
  if (list.item_count() < 2) return;
  const int count = list.item_count();
  SortSnapshot snapshot;
  snapshot.key = key;
  snapshot.records.resize(static_cast<std::size_t>(count));
  snapshot.found.resize(static_cast<std::size_t>(count));
  std::vector<std::uint32_t> ids(static_cast<std::size_t>(count));
  {
    std::lock_guard lock(table.Lock());
    for (int row = 0; row < count; ++row) {
      const auto index = static_cast<std::size_t>(row);
      ids[index] = static_cast<std::uint32_t>(list.GetItemData(row));
      snapshot.found[index] = table.LookupConnection(ids[index], &snapshot.records[index]);
    }
  }
  // Each row carries its snapshot index during the sort, then its id again.
  for (int row = 0; row < count; ++row) list.SetItemData(row, static_cast<std::uintptr_t>(row));
  list.SortItems(CompareSnapshotRows, reinterpret_cast<std::uintptr_t>(&snapshot));
  for (int row = 0; row < count; ++row) list.SetItemData(row, ids[list.GetItemData(row)]);
}
