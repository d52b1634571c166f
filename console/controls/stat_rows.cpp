/*
 * Lays out and orders statistics rows for two layouts, one per program and one per remote address,
 * chosen by the `remote` flag. InsertStatColumns sets up the columns, AddStatRow turns a record
 * into cell texts, and CompareStatRows ranks two records for a clicked column. The same flag has
 * to be passed to all three for one list, since column numbers mean different things in the two
 * layouts. Nothing is kept between calls.
 */
#include "console/controls/stat_rows.h"

#include <cstdint>

#include "console/controls/list_strings.h"
#include "core/config/protocol_mask.h"
#include "core/util/ipv4_text.h"
#include "core/util/number_text.h"
#include "core/util/path_text.h"
#include "platform/base/crt.h"
#include "platform/res/resource_bundle.h"

namespace {

struct StatColumn {
  std::uint32_t title;
  int width;
};

// Each at least as wide as its title in the styled header, together within
// the main page's list.
constexpr StatColumn kAppColumns[kStatAppColumns] = {
    {kIdsColumnApplication, 85}, {kIdsColumnAddresses, 85}, {kIdsColumnServices, 70},   {kIdsColumnProtocol, 70},
    {kIdsColumnTraffic, 110},    {kIdsColumnConnections, 115}, {kIdsColumnPath, 60}};
constexpr StatColumn kRemoteColumns[kStatRemoteColumns] = {{kIdsColumnAddresses, 130},
                                                           {kIdsColumnServices, 130},
                                                           {kIdsColumnProtocol, 100},
                                                           {kIdsColumnTraffic, 110},
                                                           {kIdsColumnConnections, 124}};

// Compares instead of subtracting, because a difference could overflow or, for unsigned values,
// wrap round.
template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// A range of one port is shown as a single number: 80 to 80 reads "80", 80 to 443 reads "80 -
// 443".
std::string PortsText(const CStatRecord& record) {
  return record.first_port == record.last_port
             ? std::to_string(record.first_port)
             : std::to_string(record.first_port) + " - " + std::to_string(record.last_port);
}

std::string AddressesText(const CStatRecord& record) {
  return record.first_address == record.last_address
             ? FormatIpAddress(record.first_address)
             : FormatIpAddress(record.first_address) + " - " + FormatIpAddress(record.last_address);
}

// Orders by file name and lets the whole path decide between programs of the same name, both
// without regard to case. The result is cut down to -1, 0 or 1, so that CompareStatRows can negate
// it without overflow.
int NameOrder(const CStatRecord& a, const CStatRecord& b) {
  const int by_name = platform::CompareNoCase(GetFileNameFromPath(a.name), GetFileNameFromPath(b.name));
  if (by_name != 0) return by_name < 0 ? -1 : 1;
  const int by_path = platform::CompareNoCase(a.name, b.name);
  return by_path < 0 ? -1 : (by_path > 0 ? 1 : 0);
}

// `k` is the column number plus 1, without its sign. Column 1, the address, has no case of its
// own: `order` stays 0 and the key decides, as it does for ties in the other columns.
int RemoteOrder(const CStatRecord& a, const CStatRecord& b, int k) {
  int order = 0;
  switch (k) {
    case 2:
      order = Sign(a.first_port, b.first_port);
      if (order == 0) order = Sign(a.last_port, b.last_port);
      break;
    case 3: order = Sign(a.bits, b.bits); break;
    case 4: order = Sign(a.bytes, b.bytes); break;
    case 5: order = Sign(a.count, b.count); break;
    default: break;
  }
  return order != 0 ? order : Sign(a.key, b.key);
}

// Shifted by one against RemoteOrder, because the address range takes the second column here. The
// name and path columns, `k` 1 and 7, both fall through to NameOrder.
int ApplicationOrder(const CStatRecord& a, const CStatRecord& b, int k) {
  int order = 0;
  switch (k) {
    case 2:
      order = Sign(a.first_address, b.first_address);
      if (order == 0) order = Sign(a.last_address, b.last_address);
      break;
    case 3:
      order = Sign(a.first_port, b.first_port);
      if (order == 0) order = Sign(a.last_port, b.last_port);
      break;
    case 4: order = Sign(a.bits, b.bits); break;
    case 5: order = Sign(a.bytes, b.bytes); break;
    case 6: order = Sign(a.count, b.count); break;
    default: break;
  }
  return order != 0 ? order : NameOrder(a, b);
}

}  // namespace

// Expects a list without columns, as it inserts from index 0 on. Fitting comes last, once all the
// columns are there to share the width.
void InsertStatColumns(platform::ui::ListView& list, bool remote) {
  const StatColumn* columns = remote ? kRemoteColumns : kAppColumns;
  const int count = remote ? kStatRemoteColumns : kStatAppColumns;
  for (int i = 0; i < count; ++i) list.InsertColumn(i, platform::res::LoadString(columns[i].title), columns[i].width);
  // The program's path, which repeats its name, gives way first.
  if (remote) {
    list.FitAllColumns();
  } else {
    list.FitAllColumns({kStatColumnPath});
  }
}

int AddStatRow(platform::ui::ListView& list, const CStatRecord& record, bool remote, int image) {
  const int end = list.item_count();
  if (remote) {
    const int row = list.InsertItem(end, FormatIpAddress(record.key));
    // The other cells are written to the index the insertion returned, so a failed insertion has
    // to leave before them.
    if (row < 0) return row;
    list.SetItemText(row, 1, PortsText(record));
    list.SetItemText(row, 2, ProtocolMaskText(record.bits));
    list.SetItemText(row, 3, FormatInt64(record.bytes, 10, true));
    list.SetItemText(row, 4, std::to_string(record.count));
    return row;
  }
  const int row = list.InsertItem(end, GetFileNameFromPath(record.name), image);
  if (row < 0) return row;
  list.SetItemText(row, 1, AddressesText(record));
  list.SetItemText(row, 2, PortsText(record));
  list.SetItemText(row, 3, ProtocolMaskText(record.bits));
  list.SetItemText(row, 4, FormatInt64(record.bytes, 10, true));
  list.SetItemText(row, 5, std::to_string(record.count));
  list.SetItemText(row, kStatColumnPath, record.name);
  return row;
}

int CompareStatRows(const CStatRecord& a, const CStatRecord& b, int key, bool remote) {
  const int k = key < 0 ? -key : key;
  const int order = remote ? RemoteOrder(a, b, k) : ApplicationOrder(a, b, k);
  // Negating the finished order turns ties round as well. For remote rows with key -4, `k` is 4
  // and bytes are compared: 500 against 200 gives 1, returned as -1, so the larger comes first.
  return key < 0 ? -order : order;
}
