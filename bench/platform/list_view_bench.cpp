// The list view on GTK with 10,000 rows of 6 columns, run under a display
// (xvfb-run): each step includes one synchronous paint of the window, so
// the figure is what the user waits for. Targets: fill under 100 ms, sort by
// a text column under 50 ms, replacing every row (a live list's refresh,
// keeping the selection and the scroll position) under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bench_display.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_queue.h"

namespace {

using platform::ui::ListView;

constexpr int kRows = 10000;
constexpr int kColumns = 6;
constexpr int kList = 1001;

platform::ui::DialogTemplate BenchTemplate() {
  platform::ui::DialogTemplate t;
  t.title = "list bench";
  t.cx = 400;
  t.cy = 250;
  t.controls = {{platform::ui::ControlKind::kListView, kList, "", 0, 0, 400, 250, 0}};
  return t;
}

// One shown dialog with a list of six columns for the whole run.
struct Bench {
  Bench() : dialog(BenchTemplate()) {
    ok = rlx_bench::StartBenchDisplay() && dialog.Create();
    if (!ok) return;
    dialog.Show(true);
    list = dialog.Item<ListView>(kList);
    for (int c = 0; c < kColumns; ++c) list->InsertColumn(c, "Column " + std::to_string(c), 100);
  }
  platform::ui::Dialog dialog;
  ListView* list = nullptr;
  bool ok = false;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

std::string Cell(int row, int column, int round) {
  char text[48];
  std::snprintf(text, sizeof text, "%c%05d-%d r%d", 'a' + (row * 37 + column) % 26, (row * 7919) % kRows, column,
                round);
  return text;
}

void FillRows(ListView& list, int round) {
  list.SetRedraw(false);
  list.DeleteAllItems();
  for (int row = 0; row < kRows; ++row) {
    list.InsertItem(row, Cell(row, 0, round));
    for (int c = 1; c < kColumns; ++c) list.SetItemText(row, c, Cell(row, c, round));
    list.SetItemData(row, static_cast<std::uintptr_t>(row));
  }
  list.SetRedraw(true);
}

ListView* SetUpOrSkip(benchmark::State& state) {
  Bench& bench = TheBench();
  if (!bench.ok) state.SkipWithError("no display: run under xvfb-run");
  return bench.ok ? bench.list : nullptr;
}

void BM_FillTenThousandRows(benchmark::State& state) {
  ListView* list = SetUpOrSkip(state);
  if (list == nullptr) return;
  int round = 0;
  for (auto _ : state) {
    FillRows(*list, ++round);
    platform::ui::gtk::PaintForTest(TheBench().dialog);
  }
}
BENCHMARK(BM_FillTenThousandRows)->Unit(benchmark::kMillisecond);

// The texts of column 1 (the item data is the row's number at the fill).
std::vector<std::string>* g_sort_texts = nullptr;
int CompareColumnText(std::uintptr_t a, std::uintptr_t b, std::uintptr_t descending) {
  const int order = (*g_sort_texts)[a].compare((*g_sort_texts)[b]);
  return descending != 0 ? -order : order;
}

void BM_SortByTextColumn(benchmark::State& state) {
  ListView* list = SetUpOrSkip(state);
  if (list == nullptr) return;
  FillRows(*list, 0);
  std::vector<std::string> texts;
  for (int row = 0; row < kRows; ++row) texts.push_back(list->GetItemText(row, 1));
  g_sort_texts = &texts;
  std::uintptr_t descending = 0;
  for (auto _ : state) {
    list->SortItems(CompareColumnText, descending);
    descending ^= 1;
    platform::ui::gtk::PaintForTest(TheBench().dialog);
  }
  g_sort_texts = nullptr;
}
BENCHMARK(BM_SortByTextColumn)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllRows(benchmark::State& state) {
  ListView* list = SetUpOrSkip(state);
  if (list == nullptr) return;
  FillRows(*list, 0);
  list->SetItemState(5000, platform::ui::kStateSelected | platform::ui::kStateFocused,
                     platform::ui::kStateSelected | platform::ui::kStateFocused);
  list->EnsureVisible(5000);
  platform::ui::gtk::PaintForTest(TheBench().dialog);
  int round = 0;
  for (auto _ : state) {
    // A refresh builds the rows anew from its records, then hands them over.
    ++round;
    std::vector<platform::ui::ListRow> rows(kRows);
    for (int row = 0; row < kRows; ++row) {
      rows[row].data = static_cast<std::uintptr_t>(row);
      for (int c = 0; c < kColumns; ++c) rows[row].texts.push_back(Cell(row, c, round));
    }
    list->ReplaceAllRows(std::move(rows));
    platform::ui::gtk::PaintForTest(TheBench().dialog);
  }
  if (list->GetNextSelected() != 5000) state.SkipWithError("the selection was not kept");
}
BENCHMARK(BM_ReplaceAllRows)->Unit(benchmark::kMillisecond);

}  // namespace
