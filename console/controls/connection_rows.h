// The rows of the connection views (the main page's connection list and the
// Connections window): the seven columns, their cell texts from a
// CConnRecord, and the connection order. Rows carry their connection id as
// item data; SortedConnectionRows keeps a view's rows in order. UI thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "core/monitor/conn_record.h"
#include "core/monitor/connection_table.h"
#include "platform/ui/list_view.h"

// The columns, in order.
inline constexpr int kConnColumnApplication = 0;
inline constexpr int kConnColumnAddresses = 1;
inline constexpr int kConnColumnServices = 2;
inline constexpr int kConnColumnProtocol = 3;
inline constexpr int kConnColumnTraffic = 4;
inline constexpr int kConnColumnPid = 5;
inline constexpr int kConnColumnPath = 6;
inline constexpr int kConnColumns = 7;

// Inserts the seven titled columns, each fitted to its title and cells
// within the list; the path, which repeats the program's name, gives way
// first when they are too wide.
void InsertConnectionColumns(platform::ui::ListView& list);

// Column texts. Addresses: the first address, or "first - last"; without
// a remote end `listening`. Services: the first port, or "first - last",
// with a remote end or a last port other than 0; otherwise `listening`.
std::string ConnectionAddressText(const CConnRecord& record, const std::string& listening);
std::string ConnectionServiceText(const CConnRecord& record, const std::string& listening);

// Appends a row for `record` (file name with `image`, columns 1 to 4, pid
// and path) with its connection id as item data; its index, or -1.
int AddConnectionRow(platform::ui::ListView& list, const CConnRecord& record, int image,
                     const std::string& listening);
// The whole row of `record` (for ListView::ReplaceAllRows).
platform::ui::ListRow ConnectionRow(const CConnRecord& record, int image, const std::string& listening);
// Sets columns 1 to 4 of `row` from `record`.
void SetConnectionRowTexts(platform::ui::ListView& list, int row, const CConnRecord& record,
                           const std::string& listening);
// The row showing connection `id`, or -1.
int FindConnectionRow(const platform::ui::ListView& list, std::uint32_t id);

// A connection as its row shows it, with the case-folded texts of the
// name order worked out once (a sort compares each row many times).
struct ConnectionSortEntry {
  explicit ConnectionSortEntry(const CConnRecord& shown);
  CConnRecord record;
  std::string name_key;  // the file-name part of the path, in lower case
  std::string path_key;  // the whole path, in lower case
};

// The connection order for sort key `key` (column + 1, negative for
// descending): negative when `a` comes first.
int CompareConnections(const ConnectionSortEntry& a, const ConnectionSortEntry& b, int key);
int CompareConnections(const CConnRecord& a, const CConnRecord& b, int key);
