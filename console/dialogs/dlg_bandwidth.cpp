/*
 * Shows four traffic graphs in a resizable window. OnInitDialog measures the margins of the fresh
 * layout, OnSize uses them to share the height among the graphs, and OnPaint reads the history,
 * plots each level into its frame's rectangle and draws plots and labels through a memory context.
 * ready_ joins these steps: resizing does nothing until the measurements exist. Closing hides the
 * window first and destroys it in a posted task, after which Open can create it again.
 */
#include "console/dialogs/dlg_bandwidth.h"

#include <vector>

#include "console/controls/memory_dc.h"
#include "console/dialogs/bandwidth_graph.h"
#include "core/stats/bandwidth_history.h"
#include "platform/base/clock.h"
#include "platform/ui/control.h"

using platform::ui::Rect;

namespace {

// kTitles, kFrames, kKinds and LevelOf share one index, 0 for daily to 3 for yearly, so their
// order must stay the same.
constexpr int kTitles[4] = {CDlgBandwidth::IDC_TITLE_DAILY, CDlgBandwidth::IDC_TITLE_WEEKLY,
                            CDlgBandwidth::IDC_TITLE_MONTHLY, CDlgBandwidth::IDC_TITLE_YEARLY};
constexpr int kFrames[4] = {CDlgBandwidth::IDC_FRAME_DAILY, CDlgBandwidth::IDC_FRAME_WEEKLY,
                            CDlgBandwidth::IDC_FRAME_MONTHLY, CDlgBandwidth::IDC_FRAME_YEARLY};
constexpr GraphKind kKinds[4] = {GraphKind::kDaily, GraphKind::kWeekly, GraphKind::kMonthly, GraphKind::kYearly};

platform::ui::DialogTemplate BandwidthTemplate() {
  using platform::ui::ControlKind;
  constexpr unsigned kHidden = platform::ui::kStyleHidden;
  platform::ui::DialogTemplate t;
  t.id = CDlgBandwidth::IDD;
  t.title = "Bandwidth";
  t.cx = 241;
  t.cy = 315;
  t.resizable = true;
  // The frames only mark where the graphs go: the window paints them.
  t.controls = {
      {ControlKind::kStatic, CDlgBandwidth::IDC_TITLE_DAILY, "Daily Graph (5 minute average)", 7, 7, 227, 8, 0},
      {ControlKind::kStatic, CDlgBandwidth::IDC_FRAME_DAILY, "", 7, 17, 227, 56, kHidden},
      {ControlKind::kStatic, CDlgBandwidth::IDC_TITLE_WEEKLY, "Weekly Graph (30 minute average)", 7, 77, 227, 8, 0},
      {ControlKind::kStatic, CDlgBandwidth::IDC_FRAME_WEEKLY, "", 7, 87, 227, 56, kHidden},
      {ControlKind::kStatic, CDlgBandwidth::IDC_TITLE_MONTHLY, "Monthly Graph (2 hour average)", 7, 147, 227, 8, 0},
      {ControlKind::kStatic, CDlgBandwidth::IDC_FRAME_MONTHLY, "", 7, 157, 227, 56, kHidden},
      {ControlKind::kStatic, CDlgBandwidth::IDC_TITLE_YEARLY, "Yearly Graph (1 day average)", 7, 217, 227, 8, 0},
      {ControlKind::kStatic, CDlgBandwidth::IDC_FRAME_YEARLY, "", 7, 227, 227, 56, kHidden},
      {ControlKind::kStatic, CDlgBandwidth::IDC_TEXT_UNITS, "Values are Bytes/second (not bits)", 7, 290, 160, 8, 0},
      {ControlKind::kStatic, CDlgBandwidth::IDC_TEXT_COLOURS, "Green is incoming, blue outgoing", 7, 300, 160, 8,
       0},
      {ControlKind::kButton, platform::ui::kIdOk, "OK", 184, 294, 50, 14, 0}};
  return t;
}

// Returns a reference to the shared history, not a copy; OnPaint calls it only inside the
// ReadBandwidthHistory callback.
const BandwidthHistory& LevelOf(int index) {
  switch (index) {
    case 0: return History5Min;
    case 1: return History30Min;
    case 2: return History2Hour;
    default: return HistoryDaily;
  }
}

}  // namespace

CDlgBandwidth::CDlgBandwidth() : CDialog(BandwidthTemplate()) {}

// An existing window is shown and activated again; one is created only when there is none.
bool CDlgBandwidth::Open() {
  if (!exists() && !Create()) return false;
  Show(true);
  Activate();
  return true;
}

// The hidden frame control serves as a movable placeholder. Without it the rectangle is empty and
// PlotGraph yields no lines.
Rect CDlgBandwidth::GraphRect(int index) const {
  const auto* frame = Item<platform::ui::Control>(kFrames[index]);
  return frame != nullptr ? frame->rect() : Rect{};
}

bool CDlgBandwidth::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto* units = Item<platform::ui::Control>(IDC_TEXT_UNITS);
  const auto* ok = Item<platform::ui::Control>(platform::ui::kIdOk);
  const auto* first_title = Item<platform::ui::Control>(IDC_TITLE_DAILY);
  const auto* second_title = Item<platform::ui::Control>(IDC_TITLE_WEEKLY);
  const auto* first_frame = Item<platform::ui::Control>(IDC_FRAME_DAILY);
  const auto* last_frame = Item<platform::ui::Control>(IDC_FRAME_YEARLY);
  // With a control missing, ready_ stays false and OnSize leaves the layout alone.
  if (units == nullptr || ok == nullptr || first_title == nullptr || second_title == nullptr ||
      first_frame == nullptr || last_frame == nullptr)
    return TRUE;
  const Rect client = rect();
  left_margin_ = units->rect().left;
  right_margin_ = client.width() - ok->rect().right;
  button_bottom_margin_ = client.height() - ok->rect().bottom;
  text_bottom_margin_ = client.height() - units->rect().bottom;
  title_to_frame_ = first_frame->rect().top - first_title->rect().top;
  frame_to_title_ = second_title->rect().top - first_frame->rect().bottom;
  // The height that does not grow: everything above the first title and below the last frame. In
  // template units that is 315 - (283 - 7) = 39.
  fixed_height_ = client.height() - (last_frame->rect().bottom - first_title->rect().top);
  // The opening size is also the minimum, so the heights worked out in OnSize do not shrink to
  // nothing.
  SetMinSize({client.width(), client.height()});
  ready_ = true;
  return TRUE;
}

void CDlgBandwidth::OnSize(int width, int height) {
  // Sizes can arrive before the margins are measured, when they would place everything from unset
  // values.
  if (!ready_) return;
  // Each slot holds a title, its frame and the gap to the next title. In template units, a height
  // of 439 gives (439 - 39) / 4 = 100, and the frame gets 100 - 4 - 10 = 86.
  const int slot = (height - fixed_height_) / 4;
  auto* first_title = Item<platform::ui::Control>(IDC_TITLE_DAILY);
  // The first title keeps its top, so repeated resizing does not make the stack drift.
  int y = first_title->rect().top;
  for (int i = 0; i < 4; ++i) {
    auto* title = Item<platform::ui::Control>(kTitles[i]);
    auto* frame = Item<platform::ui::Control>(kFrames[i]);
    const Rect title_rect = title->rect();
    title->Move({left_margin_, y, left_margin_ + title_rect.width(), y + title_rect.height()});
    const int frame_top = y + title_to_frame_;
    frame->Move({left_margin_, frame_top, width - right_margin_,
                 frame_top + slot - frame_to_title_ - title_to_frame_});
    y += slot;
  }
  auto keep_bottom = [height](platform::ui::Control* control, int margin) {
    Rect bounds = control->rect();
    const int control_height = bounds.height();
    bounds.bottom = height - margin;
    bounds.top = bounds.bottom - control_height;
    control->Move(bounds);
  };
  keep_bottom(Item<platform::ui::Control>(IDC_TEXT_UNITS), text_bottom_margin_);
  // The colours line ends level with the OK button in the template, so it shares that button's
  // bottom margin.
  keep_bottom(Item<platform::ui::Control>(IDC_TEXT_COLOURS), button_bottom_margin_);
  auto* ok = Item<platform::ui::Control>(platform::ui::kIdOk);
  Rect ok_rect = ok->rect();
  const int ok_width = ok_rect.width();
  ok_rect.right = width - right_margin_;
  ok_rect.left = ok_rect.right - ok_width;
  ok->Move(ok_rect);
  // Reads the rectangle again, so the horizontal move just made is kept.
  keep_bottom(ok, button_bottom_margin_);
  // The graphs are painted by the window itself, so moving the hidden frames alone would not
  // redraw them.
  Invalidate();
}

void CDlgBandwidth::OnPaint(platform::ui::DrawingContext& dc) {
  const Rect client{0, 0, rect().width(), rect().height()};
  CMemoryDC memory(&dc, client);
  memory.FillRect(client, platform::ui::Rgb(255, 255, 255));
  // Must come before the metrics are read, since PlotGraph sizes its margins and label boxes from
  // them.
  memory.SetFont(GraphLabelFont());
  GraphFontMetrics font{memory.GetTextMetrics(), [&memory](const std::string& text) { return memory.TextExtent(text); }};
  std::vector<GraphPlot> plots;
  std::int64_t t = 0;
  // The plots copy what they need, so the history is not held while drawing.
  ReadBandwidthHistory([&](std::int32_t current_slot) {
    // Taken in the same read as the samples, so that grid, bars and time labels all refer to one
    // slot.
    t = LocalSlot(current_slot, platform::StandardZoneMinutesWest());
    for (int i = 0; i < 4; ++i) {
      const GraphDivision division = GraphDivisionFor(kKinds[i], t);
      plots.push_back(PlotGraph(LevelOf(i), GraphRect(i), division.offset, division.per_division, font));
    }
  });
  for (int i = 0; i < 4; ++i) {
    DrawGraphPlot(memory, plots[static_cast<std::size_t>(i)]);
    const Rect& labels = plots[static_cast<std::size_t>(i)].label_area;
    // Labels come after the plot, because DrawGraphPlot first fills the whole area, label strip
    // included, with white.
    DrawTimeLabels(memory, TimeLabels(kKinds[i], t, labels), labels);
  }
}

void CDlgBandwidth::OnOK() { Close(); }

void CDlgBandwidth::OnCancel() { Close(); }

void CDlgBandwidth::Close() {
  Show(false);
  // The button or key that asked is still being handled: the window goes
  // once it has returned.
  platform::ui::PostTask(hwnd(), [this] { DestroyWindow(); });
}

void CDlgBandwidth::OnDestroy() {
  // Clears the flag so that a late resize does not touch controls that are going away; the next
  // creation measures afresh.
  ready_ = false;
  CDialog::OnDestroy();
}
