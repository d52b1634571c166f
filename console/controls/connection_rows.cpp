/*
 * Turns connection records into the cells of the connection lists and decides the order of their
 * rows. A record reaches a list either as a complete ConnectionRow or through AddConnectionRow,
 * and both store the connection id as item data, by which FindConnectionRow later finds the row
 * again. Both also use the same text functions, so a row looks alike whichever way it was made.
 * Sorting works on ConnectionSortEntry copies rather than on cell texts: the chosen column decides
 * first, then the program's name and path, then the remaining fields of the connection.
 */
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

// A range with equal ends collapses to one value: ports 80 and 80 give "80", 80 and 90 give "80 -
// 90".
std::string RangeText(std::uint32_t first, std::uint32_t last, std::string (*text)(std::uint32_t)) {
  return first == last ? text(first) : text(first) + " - " + text(last);
}

std::string PortText(std::uint32_t port) { return std::to_string(port); }

// Counts above the largest signed 64-bit value are held at that value, since a plain cast would
// turn them into negative traffic figures.
std::int64_t ClampedBytes(std::uint64_t bytes) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
}

// File names without case, then whole paths without case; 0 for the same
// path. The keys are folded to lower case once, so comparing them as bytes
// is the case-blind comparison.
int PathOrder(const ConnectionSortEntry& a, const ConnectionSortEntry& b) {
  if (a.path_key == b.path_key) return 0;
  const int by_name = a.name_key.compare(b.name_key);
  if (by_name != 0) return by_name < 0 ? -1 : 1;
  return a.path_key < b.path_key ? -1 : 1;
}

// Two connections of the same program: never reversed by the direction.
int SameProgramOrder(const CConnRecord& a, const CConnRecord& b) {
  // Connections without a remote end come first. After this line both records agree on the flag,
  // so testing one of them is enough, and addresses are compared only where they are shown.
  if (HasRemoteEnd(a) != HasRemoteEnd(b)) return HasRemoteEnd(a) ? 1 : -1;
  if (HasRemoteEnd(a)) {
    if (const int order = Sign(a.first_address, b.first_address); order != 0) return order;
  }
  if (const int order = Sign(a.first_port, b.first_port); order != 0) return order;
  if (const int order = Sign(a.bits, b.bits); order != 0) return order;
  if (const int order = Sign(a.bytes, b.bytes); order != 0) return order;
  return Sign(a.process_id, b.process_id);
}

// Descending by column 0 (-1) or pid (-6) also reverses the order of programs, while a descending
// traffic sort (-5) keeps programs with equal traffic in ascending name order.
int NameOrder(const ConnectionSortEntry& a, const ConnectionSortEntry& b, int key) {
  const int order = PathOrder(a, b);
  if (order == 0) return SameProgramOrder(a.record, b.record);
  return (key == -1 || key == -6) ? -order : order;
}

}  // namespace

void InsertConnectionColumns(platform::ui::ListView& list) {
  static constexpr std::uint32_t kTitles[kConnColumns] = {kIdsColumnApplication, kIdsColumnAddresses,
                                                          kIdsColumnServices,    kIdsColumnProtocol,
                                                          kIdsColumnTraffic,     kIdsColumnPid,
                                                          kIdsColumnPath};
  // The titles must stand in the order of the kConnColumn constants, because the loop index is the
  // column number. The width of 60 is provisional until FitAllColumns runs.
  for (int i = 0; i < kConnColumns; ++i) list.InsertColumn(i, platform::res::LoadString(kTitles[i]), 60);
  list.FitAllColumns({kConnColumnPath});
}

std::string ConnectionAddressText(const CConnRecord& record, const std::string& listening) {
  if (!HasRemoteEnd(record)) return listening;
  return RangeText(record.first_address, record.last_address, FormatIpAddress);
}

std::string ConnectionServiceText(const CConnRecord& record, const std::string& listening) {
  // A record without a remote end can still name ports: last port 0 gives the listening text, but
  // first and last port 80 give "80".
  if (!HasRemoteEnd(record) && record.last_port == 0) return listening;
  return RangeText(record.first_port, record.last_port, PortText);
}

// Leaves out name, pid and path, which AddConnectionRow writes itself, so an update of an existing
// row touches just these four cells.
void SetConnectionRowTexts(platform::ui::ListView& list, int row, const CConnRecord& record,
                           const std::string& listening) {
  list.SetItemText(row, kConnColumnAddresses, ConnectionAddressText(record, listening));
  list.SetItemText(row, kConnColumnServices, ConnectionServiceText(record, listening));
  list.SetItemText(row, kConnColumnProtocol, ProtocolMaskText(record.bits));
  list.SetItemText(row, kConnColumnTraffic, FormatInt64(ClampedBytes(record.bytes), 10, true));
}

platform::ui::ListRow ConnectionRow(const CConnRecord& record, int image, const std::string& listening) {
  platform::ui::ListRow row;
  // The texts are matched to columns by position, so their order has to follow the kConnColumn
  // constants.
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
  // A failed insertion returns here, before the negative index could be used to set data or texts.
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

ConnectionSortEntry::ConnectionSortEntry(const CConnRecord& shown)
    : record(shown),
      name_key(platform::ToLowerAscii(GetFileNameFromPath(shown.application_path))),
      path_key(platform::ToLowerAscii(shown.application_path)) {}

int CompareConnections(const ConnectionSortEntry& a, const ConnectionSortEntry& b, int key) {
  int order = 0;
  // The sign carries the direction and the size is the column plus 1, so 5 and -5 both compare
  // traffic. Keys without a case of their own, such as 1, go by name.
  switch (key < 0 ? -key : key) {
    // Two connections without a remote end leave the order at 0 and are settled by name; if just
    // one has a remote end, it comes second when ascending.
    case 2:
      if (HasRemoteEnd(a.record) && HasRemoteEnd(b.record)) {
        order = Sign(a.record.first_address, b.record.first_address);
      } else if (HasRemoteEnd(a.record) != HasRemoteEnd(b.record)) {
        order = HasRemoteEnd(a.record) ? 1 : -1;
      }
      break;
    case 3: order = Sign(a.record.first_port, b.record.first_port); break;
    case 4: order = Sign(a.record.bits, b.record.bits); break;
    case 5: order = Sign(a.record.bytes, b.record.bytes); break;
    case 6: order = Sign(a.record.process_id, b.record.process_id); break;
    default: return NameOrder(a, b, key);
  }
  // Ties return before the sign is applied below, because NameOrder handles the direction itself.
  if (order == 0) return NameOrder(a, b, key);
  return key < 0 ? -order : order;
}

// Builds two entries, folding four strings, on each call; a sort of many rows should keep its
// entries and use the other overload.
int CompareConnections(const CConnRecord& a, const CConnRecord& b, int key) {
  return CompareConnections(ConnectionSortEntry(a), ConnectionSortEntry(b), key);
}
