/*
 * Keeps a list view's connection rows in sort order while touching as few rows as it can. Refresh
 * copies new and changed records out of the table under its lock, deletes the rows of departed
 * connections, then has Remember update the stored copies and PlaceTouched write the cells and
 * merge the rows back. RefreshOne does the same for one connection, finding its place by binary
 * search. Each row's item data holds its connection id, which is the key into shown_; rows and
 * shown_ therefore have to be changed together.
 */
#include "console/controls/sorted_connection_rows.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "core/util/path_text.h"

using platform::ui::ListView;

namespace {

// What a row shows of a connection, and what orders it.
bool SameShown(const CConnRecord& a, const CConnRecord& b) {
  // Refresh and Remember skip a record when this is true, so a field that a cell or the sort order
  // reads has to be compared here, or its change would go unnoticed.
  return a.bytes == b.bytes && a.first_address == b.first_address && a.last_address == b.last_address &&
         a.first_port == b.first_port && a.last_port == b.last_port && a.bits == b.bits && a.flags == b.flags &&
         a.process_id == b.process_id && a.application_path == b.application_path;
}

// A batch of row changes drawn once, when it ends (unless the list was
// held already).
class HeldRedraw {
 public:
  explicit HeldRedraw(ListView& list) : list_(list), held_(list.redraw()) {
    if (held_) list_.SetRedraw(false);
  }
  ~HeldRedraw() {
    if (held_) list_.SetRedraw(true);
  }
  HeldRedraw(const HeldRedraw&) = delete;
  HeldRedraw& operator=(const HeldRedraw&) = delete;

 private:
  ListView& list_;
  const bool held_;
};

}  // namespace

bool SortedConnectionRows::Before(const Shown& a, const Shown& b) const {
  const int order = CompareConnections(a.sort, b.sort, key_);
  if (order != 0) return order < 0;
  // Equal ranks go by ascending id under a descending key too. Two different connections thus
  // never tie, which gives std::sort and std::merge a single possible result.
  return a.sort.record.connection_id < b.sort.record.connection_id;
}

const SortedConnectionRows::Shown* SortedConnectionRows::Find(std::uintptr_t id) const {
  const auto it = shown_.find(static_cast<std::uint32_t>(id));
  return it == shown_.end() ? nullptr : &it->second;
}

// Stores the record and marks it touched. A null result means an equal copy was already stored,
// not that something failed; it says nothing about whether a row exists.
SortedConnectionRows::Shown* SortedConnectionRows::Remember(const CConnRecord& record) {
  auto [it, added] = shown_.try_emplace(record.connection_id, record);
  Shown& shown = it->second;
  if (!added) {
    if (SameShown(shown.sort.record, record)) return nullptr;
    if (shown.sort.record.application_path == record.application_path) {
      shown.sort.record = record;  // the folded texts stay right
    } else {
      shown.sort = ConnectionSortEntry(record);
    }
  }
  shown.generation = generation_;
  shown.touched = true;
  return &shown;
}

int SortedConnectionRows::ShowCells(ListView& list, int row, const Shown& shown) {
  const CConnRecord& record = shown.sort.record;
  if (row < 0) {
    return AddConnectionRow(list, record, image_of_ ? image_of_(record.application_path) : -1, listening_);
  }
  SetConnectionRowTexts(list, row, record, listening_);
  return row;
}

// Splits the rows into those still in order, those to be placed again and those without a stored
// connection. Reading from top to bottom leaves `staying` sorted, which the merge in Arrange
// requires. Ids still marked touched after that pass have no row yet and get one appended. The
// pointers collected here hold because nothing is added to or erased from shown_ meanwhile.
void SortedConnectionRows::PlaceTouched(ListView& list, const std::vector<std::uint32_t>& touched) {
  std::vector<Placed> staying;
  std::vector<Placed> moving;
  std::vector<int> unknown;
  staying.reserve(static_cast<std::size_t>(list.item_count()));
  for (int row = 0; row < list.item_count(); ++row) {
    const auto it = shown_.find(static_cast<std::uint32_t>(list.GetItemData(row)));
    if (it == shown_.end()) {
      unknown.push_back(row);
    } else if (it->second.touched) {
      it->second.touched = false;
      moving.emplace_back(&it->second, ShowCells(list, row, it->second));
    } else {
      staying.emplace_back(&it->second, row);
    }
  }
  for (std::uint32_t id : touched) {
    const auto it = shown_.find(id);
    if (it == shown_.end() || !it->second.touched) continue;  // placed with its row above
    it->second.touched = false;
    const int row = ShowCells(list, -1, it->second);
    if (row >= 0) moving.emplace_back(&it->second, row);
  }
  Arrange(list, staying, std::move(moving), unknown);
}

// Builds a list in which position n holds the present index of the row that belongs at n. With A,
// B, C at 0, 1, 2 and B now ranking last, `staying` is A, C and `moving` is B, which gives 0, 2,
// 1.
void SortedConnectionRows::Arrange(ListView& list, const std::vector<Placed>& staying, std::vector<Placed> moving,
                                   const std::vector<int>& unknown) const {
  const auto before = [this](const Placed& a, const Placed& b) { return Before(*a.first, *b.first); };
  std::sort(moving.begin(), moving.end(), before);
  std::vector<Placed> merged;
  merged.reserve(staying.size() + moving.size());
  std::merge(staying.begin(), staying.end(), moving.begin(), moving.end(), std::back_inserter(merged), before);
  std::vector<int> order;
  order.reserve(merged.size() + unknown.size());
  // Stays true only while each row is already at its own index; the list is then left alone.
  bool same = true;
  for (const Placed& placed : merged) {
    same = same && placed.second == static_cast<int>(order.size());
    order.push_back(placed.second);
  }
  for (int row : unknown) {
    same = same && row == static_cast<int>(order.size());
    order.push_back(row);
  }
  if (!same) list.ReorderItems(order);
}

void SortedConnectionRows::SetKey(ListView& list, int key) {
  // Has to be set before Arrange, whose comparisons read key_.
  key_ = key;
  std::vector<Placed> rows;
  std::vector<int> unknown;
  rows.reserve(static_cast<std::size_t>(list.item_count()));
  for (int row = 0; row < list.item_count(); ++row) {
    if (const Shown* shown = Find(list.GetItemData(row))) {
      rows.emplace_back(shown, row);
    } else {
      unknown.push_back(row);
    }
  }
  // No row counts as staying, since the order under the old key says nothing about the new one.
  Arrange(list, {}, std::move(rows), unknown);
}

void SortedConnectionRows::Refresh(ListView& list, const CConnectionTable& table) {
  ++generation_;
  std::size_t seen = 0;
  std::vector<CConnRecord> changed;
  {
    // Only comparing and copying happen under the lock; the slower list work below runs on the
    // copies after it is released.
    std::lock_guard lock(table.Lock());
    table.ForEach([&](const CConnRecord& record) {
      const auto it = shown_.find(record.connection_id);
      if (it != shown_.end()) {
        it->second.generation = generation_;
        ++seen;
        if (SameShown(it->second.sort.record, record)) return;
      }
      changed.push_back(record);
    });
  }
  // If every stored connection was seen and none is new or different, the list is not touched.
  // With three stored and a table holding two of them plus a new one, `seen` is 2 and `changed`
  // has one entry, so both stages below run.
  if (seen == shown_.size() && changed.empty()) return;
  HeldRedraw held(list);
  if (seen < shown_.size()) {
    // From the bottom up, so that a deletion does not shift the rows still to be visited. The
    // entries are erased only afterwards, because Find needs them to tell which rows are out of
    // date.
    for (int row = list.item_count() - 1; row >= 0; --row) {
      const Shown* shown = Find(list.GetItemData(row));
      if (shown != nullptr && shown->generation != generation_) list.DeleteItem(row);
    }
    std::erase_if(shown_, [this](const auto& entry) { return entry.second.generation != generation_; });
  }
  std::vector<std::uint32_t> touched;
  touched.reserve(changed.size());
  for (const CConnRecord& record : changed) {
    if (Remember(record) != nullptr) touched.push_back(record.connection_id);
  }
  PlaceTouched(list, touched);
}

void SortedConnectionRows::RefreshOne(ListView& list, const CConnectionTable& table, std::uint32_t id, bool add) {
  CConnRecord record;
  if (!table.LookupConnection(id, &record)) return;
  int row = list.FindItemByData(id);
  if (row < 0 && !add) return;
  Shown* shown = Remember(record);
  if (shown == nullptr && row >= 0) return;  // the row shows it already
  // The connection is stored with the same contents but has no row. Remember returned null only
  // because the entry exists, so at() finds it.
  if (shown == nullptr) shown = &shown_.at(id);
  shown->touched = false;
  HeldRedraw held(list);
  row = ShowCells(list, row, *shown);
  if (row < 0) return;
  // The other rows are in order: the row's place among them by halving.
  const int others = list.item_count() - 1;
  // Numbers the rows as if `row` were taken out: with `row` 2, indexes 0, 1, 2 stand for rows 0,
  // 1, 3.
  const auto other_row = [row](int index) { return index < row ? index : index + 1; };
  int low = 0;
  int high = others;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    const Shown* other = Find(list.GetItemData(other_row(middle)));
    if (other == nullptr || Before(*other, *shown)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // `low` counts the other rows that go before this one, so equality means it is in place already.
  // If row 0 of four now belongs last, `low` is 3 and the order becomes 1, 2, 3, 0.
  if (low == row) return;
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(list.item_count()));
  for (int index = 0; index < others; ++index) {
    if (index == low) order.push_back(row);
    order.push_back(other_row(index));
  }
  if (low == others) order.push_back(row);
  list.ReorderItems(order);
}

void SortedConnectionRows::Remove(ListView& list, std::uint32_t id) {
  const int row = list.FindItemByData(id);
  if (row >= 0) list.DeleteItem(row);
  // An entry left behind would make the next Refresh take the connection as already shown and add
  // no row for it.
  shown_.erase(id);
}

void SortedConnectionRows::Clear(ListView& list) {
  list.DeleteAllItems();
  shown_.clear();
}
