// SortedConnectionRows: the rows of a connection view (the main page's
// connection list, the Connections window) kept in the order of the view's
// sort key. Each row's connection is remembered as the row shows it, with
// the folded texts of the name order worked out once. A refresh reads the
// connection table once under ConnectionTableLock and touches only the
// rows whose connection came, went or changed: their cells are set again
// and they alone are merged back into the rows that stayed in order, so a
// second of traffic on a few of thousands of connections costs little more
// than reading the table. Sorting compares the remembered copies, never
// the live records the engine read thread changes meanwhile. Connections
// that the order ranks equal go by connection id, so the order never
// depends on the table's own iteration order. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/controls/connection_rows.h"
#include "core/monitor/connection_table.h"
#include "platform/ui/list_view.h"

class SortedConnectionRows {
 public:
  // The image of a program's path for a new row; may be empty (no images).
  using ImageOf = std::function<int(const std::string& path)>;

  explicit SortedConnectionRows(ImageOf image_of = {}) : image_of_(std::move(image_of)) {}

  // The text of a connection without a remote end.
  void set_listening(std::string text) { listening_ = std::move(text); }
  int key() const { return key_; }

  // A new sort key (column + 1, negative for descending): every row placed
  // again by what it shows.
  void SetKey(platform::ui::ListView& list, int key);
  // The rows brought in line with the whole table: rows for new
  // connections, the cells of changed ones set again, the rows of
  // connections that left the table deleted; then the touched rows moved to
  // their places. Selection and focus stay with their connections.
  void Refresh(platform::ui::ListView& list, const CConnectionTable& table);
  // Connection `id` read again from the table: its row's cells set again
  // and the row moved to its place; without a row, one is added when `add`.
  // A connection that is not in the table changes nothing.
  void RefreshOne(platform::ui::ListView& list, const CConnectionTable& table, std::uint32_t id, bool add);
  // Deletes the row of connection `id`, if it has one.
  void Remove(platform::ui::ListView& list, std::uint32_t id);
  // Deletes every row.
  void Clear(platform::ui::ListView& list);

 private:
  struct Shown {
    explicit Shown(const CConnRecord& record) : sort(record) {}
    ConnectionSortEntry sort;
    std::uint64_t generation = 0;  // the last refresh that found it in the table
    bool touched = false;          // its row has to be set and placed again
  };

  // Remembers `record` as its row is to show it; null when the row shows
  // it already.
  Shown* Remember(const CConnRecord& record);
  const Shown* Find(std::uintptr_t id) const;
  // Sets the cells of the row of `shown` (a new row when `row` is -1);
  // the row's index.
  int ShowCells(platform::ui::ListView& list, int row, const Shown& shown);
  // Sets the cells of every touched row (appending rows for new
  // connections) and merges them back into the rows that kept their order.
  void PlaceTouched(platform::ui::ListView& list, const std::vector<std::uint32_t>& touched);
  // A row's connection and its current index.
  using Placed = std::pair<const Shown*, int>;
  // Puts `moving` in order and merges it into `staying` (in order already);
  // rows of no remembered connection (`unknown`) go last.
  void Arrange(platform::ui::ListView& list, const std::vector<Placed>& staying, std::vector<Placed> moving,
               const std::vector<int>& unknown) const;
  bool Before(const Shown& a, const Shown& b) const;

  ImageOf image_of_;
  std::string listening_;
  int key_ = 1;
  std::uint64_t generation_ = 0;
  std::unordered_map<std::uint32_t, Shown> shown_;
};
