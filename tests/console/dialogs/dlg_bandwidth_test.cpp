// The Bandwidth window's graphs: the axis scale, the slot-to-pixel mapping
// of a fixed history, the grid and the time labels of a fixed local time,
// compared as drawn points; then the window itself on the headless
// toolkit, painted and resized.
#include "console/dialogs/dlg_bandwidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "console/dialogs/bandwidth_graph.h"
#include "core/stats/bandwidth_history.h"
#include "platform/base/clock.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::Rect;

// Six pixels a character, 14 high, ascent 12: g = 3, h = 3.
GraphFontMetrics FixedFont() {
  GraphFontMetrics font;
  font.metrics.height = 14;
  font.metrics.ascent = 12;
  font.metrics.average_char_width = 6;
  font.extent = [](const std::string& text) {
    return platform::ui::Size{6 * static_cast<int>(text.size()), 14};
  };
  return font;
}

bool HasLine(const GraphPlot& plot, GraphLine line) {
  return std::find(plot.lines.begin(), plot.lines.end(), line) != plot.lines.end();
}

// The 5-minute slot of a clock time read as UTC (what a local slot is).
std::int64_t SlotOf(int year, int month, int day, int hour, int minute) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  return static_cast<std::int64_t>(timegm(&fields)) / 300;
}

TEST(BandwidthGraphTest, AxisScalesAndLabels) {
  const struct {
    std::uint64_t max_bytes;
    std::uint64_t top;
    const char* labels[3];
  } cases[] = {
      {45'000, 160, {"160 ", "80 ", "0 "}},
      {12'345ull * 300, 14'000, {"14 k ", "7 k ", "0 k "}},
      {600, 4, {"4 ", "2 ", "0 "}},
      {2'100, 8, {"8 ", "4 ", "0 "}},
      // The largest sample a level holds: 64-bit arithmetic throughout.
      {4'294'967'295ull, 16'000'000, {"16 m ", "8 m ", "0 m "}},
  };
  for (const auto& c : cases) {
    const GraphAxis axis = GraphAxisFor(c.max_bytes);
    EXPECT_EQ(axis.top, c.top) << c.max_bytes;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(axis.labels[i], c.labels[i]) << c.max_bytes;
  }
  EXPECT_EQ(GraphAxisFor(299).top, 0u);
}

TEST(BandwidthGraphTest, SamplesMapToPixelColumnsNewestAtTheRight) {
  BandwidthHistory level(288, 6, nullptr);
  level.samples(0)[0] = 45'000;   // 150 bytes/s now
  level.samples(0)[144] = 24'000;  // 80 bytes/s twelve hours ago
  level.samples(1)[0] = 30'000;   // 100 bytes/s out now, nothing before
  const GraphPlot plot = PlotGraph(level, {0, 0, 300, 100}, 5, 24, FixedFont());
  // Widest label "160 " (24): x0 = 31, y0 = 3, y1 = 80 (H = 77), x1 = 295,
  // 264 columns for 288 samples.
  EXPECT_EQ(plot.axis.top, 160u);
  EXPECT_TRUE(HasLine(plot, {{28, 3}, {295, 3}, kGraphAxis}));
  EXPECT_TRUE(HasLine(plot, {{31, 3}, {31, 83}, kGraphAxis}));
  EXPECT_TRUE(HasLine(plot, {{294, 8}, {294, 80}, kGraphIncoming}));   // 150 * 77 / 160 = 72
  EXPECT_TRUE(HasLine(plot, {{162, 42}, {162, 80}, kGraphIncoming}));  // column 132 = sample 144
  EXPECT_EQ(std::count_if(plot.lines.begin(), plot.lines.end(),
                          [](const GraphLine& line) { return line.colour == kGraphIncoming; }),
            2);
  // Outgoing: from 48 pixels high down to the axis, then one pixel above it.
  EXPECT_TRUE(HasLine(plot, {{294, 32}, {293, 80}, kGraphOutgoing}));
  EXPECT_TRUE(HasLine(plot, {{293, 79}, {292, 80}, kGraphOutgoing}));
  // Grid every 24 samples (22 pixels), the newest division 5 samples in.
  EXPECT_TRUE(HasLine(plot, {{290, 3}, {290, 83}, kGraphGrid}));
  EXPECT_TRUE(HasLine(plot, {{268, 3}, {268, 83}, kGraphGrid}));
  EXPECT_EQ(plot.label_area, (Rect{31, 82, 295, 98}));
  ASSERT_EQ(plot.texts.size(), 3u);
  EXPECT_EQ(plot.texts[0], (GraphText{"160 ", {0, 3, 27, 17}, platform::ui::kDtRight | platform::ui::kDtSingleLine}));
}

// A level without traffic keeps its frame, axes, grid, smallest scale and
// time labels, draws no bar or line and says "No data yet"; one below a
// byte per second draws the same frame without the notice.
TEST(BandwidthGraphTest, AQuietLevelKeepsItsFrameAndScale) {
  BandwidthHistory trickle(288, 6, nullptr);
  trickle.samples(0)[3] = 200;
  const struct {
    const char* name;
    BandwidthHistory level;
    bool notice;
  } cases[] = {{"empty", BandwidthHistory(288, 6, nullptr), true},
               {"below a byte per second", trickle, false}};
  for (const auto& c : cases) {
    const GraphPlot plot = PlotGraph(c.level, {0, 0, 300, 100}, 5, 24, FixedFont());
    // Widest label "2 " (12): x0 = 19, y0 = 3, y1 = 80, x1 = 295.
    EXPECT_EQ(plot.axis.labels[0], "2 ") << c.name;
    EXPECT_TRUE(HasLine(plot, {{16, 3}, {295, 3}, kGraphAxis})) << c.name;
    EXPECT_TRUE(HasLine(plot, {{19, 3}, {19, 83}, kGraphAxis})) << c.name;
    EXPECT_TRUE(HasLine(plot, {{295, 80}, {16, 80}, kGraphAxis})) << c.name;
    EXPECT_TRUE(HasLine(plot, {{290, 3}, {290, 83}, kGraphGrid})) << c.name;
    EXPECT_EQ(std::count_if(plot.lines.begin(), plot.lines.end(),
                            [](const GraphLine& line) {
                              return line.colour == kGraphIncoming || line.colour == kGraphOutgoing;
                            }),
              0)
        << c.name;
    EXPECT_EQ(plot.label_area, (Rect{19, 82, 295, 98})) << c.name;
    ASSERT_EQ(plot.texts.size(), c.notice ? 4u : 3u) << c.name;
    EXPECT_EQ(plot.texts[2].text, "0 ") << c.name;
    if (c.notice) {
      EXPECT_EQ(plot.texts[3].text, "No data yet");
      EXPECT_EQ(plot.texts[3].box, (Rect{20, 4, 295, 80}));
    }
    EXPECT_EQ(TimeLabels(GraphKind::kDaily, 0, plot.label_area).size(), 7u) << c.name;
  }
}

TEST(BandwidthGraphTest, TimeLabelsOfAFixedLocalTime) {
  const Rect area{0, 0, 240, 16};
  // Tuesday 10 March 2026, 14:25: "14" at the start of the current hour.
  const std::int64_t t = SlotOf(2026, 3, 10, 14, 25);
  EXPECT_EQ(TimeLabels(GraphKind::kDaily, t, area),
            (std::vector<TimeLabel>{{236, "14"}, {196, "10"}, {156, "6"}, {116, "2"}, {76, "22"}, {36, "18"},
                                    {-4, "14"}}));
  // At 15:25 the first label is still "14", an hour further left.
  EXPECT_EQ(TimeLabels(GraphKind::kDaily, SlotOf(2026, 3, 10, 15, 25), area).front(), (TimeLabel{226, "14"}));
  // Weekly: today's name in the middle of today's column (step 34).
  const auto week = TimeLabels(GraphKind::kWeekly, t, area);
  ASSERT_EQ(week.size(), 8u);
  EXPECT_EQ(week[0], (TimeLabel{240 - 173 * 34 / 288 + 17, "Tue"}));
  EXPECT_EQ(week[2].text, "Sun");
  // Monthly: the Sundays, this week's first.
  const auto month = TimeLabels(GraphKind::kMonthly, t, area);
  ASSERT_EQ(month.size(), 5u);
  EXPECT_EQ(month[0].text, "03/08/26");
  EXPECT_EQ(month[1].text, "03/01/26");
  EXPECT_EQ(GraphDivisionFor(GraphKind::kMonthly, t).offset, (2 * 288 + 173) * 84 / 2016);
  // Yearly: the 31st is placed as the 1st.
  const auto first = TimeLabels(GraphKind::kYearly, SlotOf(2026, 1, 1, 12, 0), area);
  const auto last = TimeLabels(GraphKind::kYearly, SlotOf(2026, 1, 31, 12, 0), area);
  ASSERT_EQ(first.size(), 14u);
  EXPECT_EQ(first, last);
  EXPECT_EQ(first[0], (TimeLabel{250, "Jan"}));
  EXPECT_EQ(first[1], (TimeLabel{230, "Dec"}));
  EXPECT_TRUE(TimeLabels(GraphKind::kDaily, t, Rect{}).empty());
}

// The labels drawn are whole: none reaches over an edge of the label area
// (the current month's name was cut at the right edge of the yearly graph),
// none comes nearer than the gap to the next; the newest one moves inside
// when there is room for it.
TEST(BandwidthGraphTest, TimeLabelsDrawnLieWholeInsideTheirArea) {
  const auto width_of = [](const std::string& text) { return 6 * static_cast<int>(text.size()); };
  const Rect wide{10, 0, 570, 16};
  const struct {
    GraphKind kind;
    std::int64_t t;
    const char* newest;
  } cases[] = {
      {GraphKind::kYearly, SlotOf(2026, 12, 18, 12, 0), "Dec"},
      {GraphKind::kYearly, SlotOf(2026, 12, 2, 12, 0), "Nov"},
      {GraphKind::kYearly, SlotOf(2026, 1, 29, 12, 0), "Jan"},
      {GraphKind::kDaily, SlotOf(2026, 3, 10, 14, 0), "14"},
      {GraphKind::kWeekly, SlotOf(2026, 3, 10, 23, 55), "Tue"},
      {GraphKind::kMonthly, SlotOf(2026, 3, 8, 0, 5), "03/08/26"},
  };
  for (const auto& c : cases) {
    const std::vector<TimeLabel> fitted = FitTimeLabels(TimeLabels(c.kind, c.t, wide), wide, width_of);
    ASSERT_GE(fitted.size(), 4u) << c.newest;
    EXPECT_EQ(fitted.front().text, c.newest);
    int free_right = wide.right;
    for (const TimeLabel& label : fitted) {
      const int left = label.x - width_of(label.text) / 2;
      EXPECT_GE(left, wide.left) << c.newest << " " << label.text;
      EXPECT_LE(left + width_of(label.text), free_right) << c.newest << " " << label.text;
      free_right = left - 4;
    }
  }
  // In a narrow area a label that has no room inside beside its neighbour
  // is left out; the neighbour keeps its place.
  const Rect narrow{0, 0, 240, 16};
  const auto year =
      FitTimeLabels(TimeLabels(GraphKind::kYearly, SlotOf(2026, 12, 18, 12, 0), narrow), narrow, width_of);
  ASSERT_FALSE(year.empty());
  EXPECT_EQ(year[0], (TimeLabel{219, "Nov"}));
}

// A fixed time zone with daylight saving for one test.
class ZoneTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    ResetBandwidthHistory();
    rlx_test::UiTest::TearDown();
  }
  std::optional<std::string> saved_;
};

TEST_F(ZoneTest, LocalSlotsUseStandardTimeAllYear) {
  EXPECT_EQ(platform::StandardZoneMinutesWest(), -60);
  // 12:00 UTC in July is 14:00 on the wall clock; the graphs say 13:00.
  const std::int64_t utc = SlotOf(2026, 7, 1, 12, 0);
  EXPECT_EQ(LocalSlot(utc, platform::StandardZoneMinutesWest()), SlotOf(2026, 7, 1, 13, 0));
}

TEST_F(ZoneTest, TheWindowPaintsItsGraphsAndGivesEachAQuarterOfTheExtraHeight) {
  {
    std::lock_guard lock(BandwidthLock);
    BandwidthCurrentSlot = static_cast<std::int32_t>(SlotOf(2026, 3, 10, 13, 25));
    for (int i = 0; i < 288; ++i) History5Min.samples(0)[static_cast<std::size_t>(i)] = 60'000;
    HistoryDaily.samples(1)[0] = 3'000'000;
  }
  CDlgBandwidth dialog;
  ASSERT_TRUE(dialog.Open());
  const Rect initial = dialog.rect();
  EXPECT_EQ(dialog.min_size(), (platform::ui::Size{initial.width(), initial.height()}));
  EXPECT_EQ(dialog.GetDlgItem(1244), nullptr);  // no web view over the graphs

  platform::ui::Bitmap shot = platform::ui::headless::Paint(dialog);
  const Rect daily = dialog.GraphRect(0);
  // Green bars fill the daily plot from its baseline up.
  const int x = daily.right - 20;
  int green = 0;
  for (int y = daily.top; y < daily.bottom; ++y) green += shot.PixelAt(x, y) == kGraphIncoming ? 1 : 0;
  EXPECT_GT(green, daily.height() / 3);

  dialog.SetRectFromUser({initial.left, initial.top, initial.right, initial.bottom + 4});
  std::array<Rect, 4> before{};
  for (int i = 0; i < 4; ++i) before[static_cast<std::size_t>(i)] = dialog.GraphRect(i);
  dialog.SetRectFromUser({initial.left, initial.top, initial.right + 100, initial.bottom + 204});
  for (int i = 0; i < 4; ++i) {
    const Rect& old_rect = before[static_cast<std::size_t>(i)];
    EXPECT_EQ(dialog.GraphRect(i), (Rect{old_rect.left, old_rect.top + 50 * i, old_rect.right + 100,
                                         old_rect.bottom + 50 * (i + 1)}))
        << i;
  }
  EXPECT_TRUE(platform::ui::headless::PaintPending(dialog));
  dialog.DestroyWindow();
}

// A fresh installation's window: every graph shows its frame and axes in
// black and the grey notice, not a blank white band.
TEST_F(ZoneTest, TheWindowOfAFreshHistoryDrawsEachGraphsFrame) {
  ResetBandwidthHistory();
  CDlgBandwidth dialog;
  ASSERT_TRUE(dialog.Open());
  platform::ui::Bitmap shot = platform::ui::headless::Paint(dialog);
  for (int i = 0; i < 4; ++i) {
    const Rect graph = dialog.GraphRect(i);
    int axis = 0;
    int notice = 0;
    for (int y = graph.top; y < graph.bottom; ++y) {
      for (int x = graph.left; x < graph.right; ++x) {
        axis += shot.PixelAt(x, y) == kGraphAxis ? 1 : 0;
        notice += shot.PixelAt(x, y) == kGraphNotice ? 1 : 0;
      }
    }
    EXPECT_GT(axis, graph.width()) << i;
    EXPECT_GT(notice, 0) << i;
  }
  dialog.DestroyWindow();
}

}  // namespace
