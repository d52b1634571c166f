/*
 * Turns traffic history into drawing instructions and then paints them. PlotGraph picks a scale
 * with GraphAxisFor, lays out the axis texts and lines in pixels and reserves a strip for the time
 * labels; DrawGraphPlot replays the result on a drawing context. GraphDivisionFor and TimeLabels
 * both work from one local slot number, so grid and labels agree only when given the same slot.
 * DrawTimeLabels passes the labels through FitTimeLabels before drawing. The calculations keep no
 * state between calls.
 */
#include "console/dialogs/bandwidth_graph.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/clock.h"

using platform::ui::Point;
using platform::ui::Rect;

namespace {

// Slots last five minutes: 12 an hour, so 24 * 12 a day and 7 * 288 a week.
constexpr std::int64_t kSlotsPerDay = 288;
constexpr std::int64_t kSlotsPerWeek = 2016;
// 1970-01-04 00:00, the first Sunday, in 5-minute slots.
constexpr std::int64_t kFirstSunday = 864;

constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The C++ remainder takes the sign of the dividend, so a negative value is lifted back into
// 0..divisor-1: Mod(-1, 24) is 23. The divisor must be positive.
std::int64_t Mod(std::int64_t value, std::int64_t divisor) {
  const std::int64_t rest = value % divisor;
  return rest < 0 ? rest + divisor : rest;
}

// The calendar fields of local slot `t` read as clock time.
platform::BrokenDownTime CalendarOf(std::int64_t t) { return platform::ToUtc(t * 300 * 1000); }

std::string ShortDate(std::int64_t unix_seconds) {
  const platform::BrokenDownTime date = platform::ToUtc(unix_seconds * 1000);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", date.month, date.day, date.year % 100);
  return text;
}

}  // namespace

// Reduces the rate to its leading two digits and rounds up to an even number, so the top lies
// strictly above the largest sample and half of it is whole. For 3,720,000 bytes the rate is
// 12400, cut to 12 with p = 1000; the top becomes 14000 and the labels "14 k ", "7 k " and "0 k ".
GraphAxis GraphAxisFor(std::uint64_t max_bytes) {
  GraphAxis axis;
  std::uint64_t e = max_bytes / 300;
  if (e == 0) return axis;
  std::uint64_t p = 1;
  while (e >= 100) {
    p *= 10;
    e /= 10;
  }
  // Adding 2 and clearing the lowest bit gives the next even number above e: 12 becomes 14, 13
  // also 14. It exceeds e even after the digits dropped by the loop.
  axis.top = p * ((e + 2) & ~std::uint64_t{1});
  std::uint64_t divisor = 1;
  std::string unit = " ";
  if (axis.top >= 10'000'000) {
    unit = " m ";
    divisor = 1'000'000;
  } else if (axis.top >= 10'000) {
    unit = " k ";
    divisor = 1'000;
  }
  axis.labels[0] = std::to_string(axis.top / divisor) + unit;
  axis.labels[1] = std::to_string((axis.top / 2) / divisor) + unit;
  axis.labels[2] = "0" + unit;
  return axis;
}

GraphPlot PlotGraph(const BandwidthHistory& level, const Rect& area, int offset, int per_division,
                    const GraphFontMetrics& font) {
  GraphPlot plot;
  plot.area = area;
  const std::uint64_t largest = std::max<std::uint64_t>(level.MaxBytesIn(), level.MaxBytesOut());
  plot.axis = GraphAxisFor(largest);
  // Below one byte per second nothing would show above the baseline: the
  // frame and the smallest scale are drawn all the same, so a new
  // installation sees empty graphs rather than blank bands.
  const bool quiet = plot.axis.top == 0;
  // 300 bytes are one byte per second, which yields a top of 2 and the labels 2, 1 and 0.
  if (quiet) plot.axis = GraphAxisFor(300);
  const std::uint64_t top = plot.axis.top;

  const int g = font.metrics.average_char_width / 2;
  const int h = font.metrics.ascent / 4;
  int widest = 0;
  for (const std::string& label : plot.axis.labels) widest = std::max(widest, font.extent(label).width);
  const int label_height = std::max(font.extent(plot.axis.labels[0]).height, font.extent(plot.axis.labels[1]).height);

  const int x0 = area.left + widest + 2 * g + 1;
  const int y0 = area.top + h;
  const int y1 = area.bottom - 2 * h - label_height;
  const int height = y1 - y0;
  const int x1 = area.right - g - 2;
  const int width = x1 - x0;
  // Too small for a plot: the result has no texts or lines, and its label_area stays empty, which
  // makes TimeLabels return nothing.
  if (height <= 0 || width <= 0) return plot;

  const int label_right = area.left + g + widest;
  const unsigned right_aligned = platform::ui::kDtRight | platform::ui::kDtSingleLine;
  const int middle = y0 + height / 2;
  // The top label hangs down from its line instead of being centred on it, so it stays inside the
  // area; the other two are centred on theirs.
  plot.texts.push_back({plot.axis.labels[0], {area.left, y0, label_right, y0 + label_height}, right_aligned});
  plot.texts.push_back({plot.axis.labels[1],
                        {area.left, middle - label_height / 2, label_right, middle - label_height / 2 + label_height},
                        right_aligned});
  plot.texts.push_back({plot.axis.labels[2],
                        {area.left, y1 - label_height / 2, label_right, y1 - label_height / 2 + label_height},
                        right_aligned});

  auto line = [&plot](Point from, Point to, platform::ui::Colour colour) { plot.lines.push_back({from, to, colour}); };
  line({x0 - g, y0}, {x1, y0}, kGraphAxis);
  line({x1, y0}, {x1, y1 + h}, kGraphAxis);
  line({x1, y1}, {x0 - g, y1}, kGraphAxis);
  line({x0, y0}, {x0, y1 + h}, kGraphAxis);

  line({x0 - g, middle}, {x1, middle}, kGraphGrid);
  const int divisions = per_division > 0 ? level.size() / per_division : 0;
  if (divisions > 0) {
    const int step = width / divisions;
    // Starts one step too far right because the loop subtracts first. With step 40 and offset 6 of
    // 24, x begins at x1 + 30 and the newest grid line falls at x1 - 10.
    int x = x1 + (per_division - offset) * step / per_division;
    for (int i = 0; i < divisions; ++i) {
      x -= step;
      if (x <= x0) break;
      line({x, y0}, {x, y1 + h}, kGraphGrid);
    }
  }

  plot.label_area = {x0, y1 + h / 2 + 1, x1, area.bottom - h / 2 - 1};
  if (quiet) {
    if (largest == 0) {
      plot.texts.push_back({kGraphNoData,
                            {x0 + 1, y0 + 1, x1, y1},
                            platform::ui::kDtCenter | platform::ui::kDtVCenter | platform::ui::kDtSingleLine,
                            kGraphNotice});
    }
    return plot;
  }

  // One history element per pixel column, newest (element 0) at the right.
  const auto value_at = [&](int array, int column) {
    // Scales the column to an element, in 64 bits to keep the product from overflowing. With 600
    // elements on 300 columns, column 1 reads element 2; on 1200 columns each element fills two.
    // As column < width, the index stays below size().
    const std::size_t index = static_cast<std::size_t>(static_cast<std::int64_t>(column) * level.size() / width);
    const std::uint64_t sample = level.samples(array)[index];
    // Divides by 300 first, as the axis does, so the value stays below height. A rate of 12400
    // under a top of 14000 and a height of 100 gives 88 pixels; less than one pixel gives 0.
    return static_cast<int>((sample / 300) * static_cast<std::uint64_t>(height) / top);
  };
  for (int i = 0; i < width; ++i) {
    const int v = value_at(0, i);
    if (v > 0) line({x1 - 1 - i, y1 - v}, {x1 - 1 - i, y1}, kGraphIncoming);
  }
  Point current{x1 - 1, y1 - value_at(1, 0)};
  for (int i = 1; i < width; ++i) {
    const int v = value_at(1, i);
    const Point to{x1 - 1 - i, y1 - v};
    line(current, to, kGraphOutgoing);
    // Over a stretch without traffic the line runs just above the axis.
    current = v == 0 ? Point{to.x, y1 - 1} : to;
  }
  return plot;
}

// Five minutes make a slot, so a zone 300 minutes west moves back 60 slots.
std::int64_t LocalSlot(std::int64_t slot, int minutes_west) { return slot - minutes_west / 5; }

// Offsets count elements of the level drawn, not slots. A weekly division is a day of 48 half
// hours, so slot 150 of the day is offset 25. A monthly one is a week of 84 two-hour elements
// counted from Sunday: 1000 slots in gives 41.
GraphDivision GraphDivisionFor(GraphKind kind, std::int64_t t) {
  switch (kind) {
    case GraphKind::kDaily:
      return {static_cast<int>(Mod(t, 24)), 24};
    case GraphKind::kWeekly:
      return {static_cast<int>(Mod(t, kSlotsPerDay) / 6), 48};
    case GraphKind::kMonthly:
      return {static_cast<int>(Mod(t - kFirstSunday, kSlotsPerWeek) * 84 / kSlotsPerWeek), 84};
    case GraphKind::kYearly:
    default:
      return {CalendarOf(t).day - 1, 30};
  }
}

// Each case finds the x of the latest mark from how far t is past it, then steps left into the
// past. Some labels may land outside the area; FitTimeLabels sorts those out.
std::vector<TimeLabel> TimeLabels(GraphKind kind, std::int64_t t, const Rect& label_area) {
  std::vector<TimeLabel> labels;
  if (label_area.width() <= 0 || label_area.height() <= 0) return labels;
  const int width = label_area.width();
  const int right = label_area.right;
  const platform::BrokenDownTime now = CalendarOf(t);
  switch (kind) {
    case GraphKind::kDaily: {
      const int step = width / 24;
      int x = right - static_cast<int>(step * Mod(t, 12) / 12);
      int hour = now.hour;
      // Labels stand on even hours. At 15:30 with width 240, x starts 5 pixels left of the edge
      // for 15:00, then moves 10 more for 14:00.
      if (hour % 2 != 0) {
        hour -= 1;
        x -= step;
      }
      for (int i = 0; i < 7; ++i) {
        // Seven labels four hours apart span 24 hours, so the hour falls no lower than -24 and
        // adding 24 once is enough.
        labels.push_back({x, std::to_string(hour < 0 ? hour + 24 : hour)});
        hour -= 4;
        x -= width / 6;
      }
      break;
    }
    case GraphKind::kWeekly: {
      const int step = width / 7;
      // This is the last midnight; each name is centred half a step to its right, in the middle of
      // its day. Eight names cover seven days because the newest and oldest may both be partial.
      int x = right - static_cast<int>(Mod(t, kSlotsPerDay) * step / kSlotsPerDay);
      int day = now.day_of_week;
      for (int i = 0; i < 8; ++i) {
        labels.push_back({x + step / 2, kDayNames[day]});
        day = (day + 6) % 7;
        x -= step;
      }
      break;
    }
    case GraphKind::kMonthly: {
      const int step = width / 4;
      const std::int64_t d = Mod(t - kFirstSunday, kSlotsPerWeek);
      int x = right - static_cast<int>(d * step / kSlotsPerWeek);
      // Still carries the time of day of t, which does no harm because ShortDate prints only the
      // date.
      std::int64_t sunday = t * 300 - static_cast<std::int64_t>(now.day_of_week) * 86400;
      for (int i = 0; i < 5; ++i) {
        labels.push_back({x, ShortDate(sunday)});
        sunday -= 604800;
        x -= step;
      }
      break;
    }
    case GraphKind::kYearly: {
      const int step = width / 12;
      // Places the name in the middle of a 30-day month: with step 60 on day 16, the shift of 30
      // cancels the half step and x equals right.
      int x = right + step / 2 - ((now.day - 1) % 30) * step / 30;
      int month = now.month - 1;
      for (int i = 0; i < 14; ++i) {
        labels.push_back({x, kMonthNames[month]});
        month = (month + 11) % 12;
        x -= step;
      }
      break;
    }
  }
  return labels;
}

// Text must be measured and drawn in this same font, or the boxes from PlotGraph no longer fit
// their words.
platform::ui::Font GraphLabelFont() {
  platform::ui::Font font;
  font.family = "Arial";
  font.height = 12;
  return font;
}

void DrawGraphPlot(platform::ui::DrawingContext& dc, const GraphPlot& plot) {
  dc.FillRect(plot.area, platform::ui::Rgb(255, 255, 255));
  dc.SetFont(GraphLabelFont());
  for (const GraphText& text : plot.texts) {
    // The notice is recognised by its colour alone, so an axis text given kGraphNotice would also
    // be held back and get a patch.
    if (text.colour == kGraphNotice) continue;
    dc.SetTextColour(text.colour);
    dc.DrawText(text.text, text.box, text.format);
  }
  for (const GraphLine& line : plot.lines) {
    dc.SetPen(line.colour);
    dc.MoveTo(line.from.x, line.from.y);
    dc.LineTo(line.to.x, line.to.y);
  }
  // The notice goes over the grid on a white patch of its own, so no grid
  // line runs through its words.
  for (const GraphText& text : plot.texts) {
    if (text.colour != kGraphNotice) continue;
    const platform::ui::Size extent = dc.TextExtent(text.text);
    const int centre_x = (text.box.left + text.box.right) / 2;
    const int centre_y = (text.box.top + text.box.bottom) / 2;
    const Rect patch{centre_x - extent.width / 2 - 4, centre_y - extent.height / 2 - 1,
                     centre_x + extent.width / 2 + 4, centre_y + extent.height / 2 + 1};
    // The patch is cut to the text box, which lies inside the frame, so it cannot wipe out the
    // axis lines.
    dc.FillRect(Rect{std::max(patch.left, text.box.left), std::max(patch.top, text.box.top),
                     std::min(patch.right, text.box.right), std::min(patch.bottom, text.box.bottom)},
                platform::ui::Rgb(255, 255, 255));
    dc.SetTextColour(text.colour);
    dc.DrawText(text.text, text.box, text.format);
  }
}

std::vector<TimeLabel> FitTimeLabels(const std::vector<TimeLabel>& labels, const Rect& label_area,
                                     const std::function<int(const std::string&)>& width_of) {
  // Room kept between two texts.
  constexpr int kGap = 4;
  const auto left_of = [&](const TimeLabel& label) { return label.x - width_of(label.text) / 2; };
  std::vector<TimeLabel> fitted;
  // Works from newest to oldest; free_right is the limit that the next older label's right edge
  // may not pass.
  int free_right = label_area.right;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const TimeLabel& label = labels[i];
    const int width = width_of(label.text);
    const int at = left_of(label);
    // Dropping labels wider than the area also keeps the bounds of the clamp below in order.
    if (at >= label_area.right || at + width <= label_area.left || width > label_area.width()) continue;
    // In an area 40..340, a label 30 wide centred on 335 would span 320..350; it moves to 310..340
    // and its x becomes 325.
    const int left = std::clamp(at, label_area.left, label_area.right - width);
    // A label moved in from the right edge keeps clear of the older label
    // in its true place; one moved in from the left, of the newer one kept.
    const bool clear_of_older = left == at || i + 1 >= labels.size() ||
                                left >= left_of(labels[i + 1]) + width_of(labels[i + 1].text) + kGap;
    if (left + width > free_right || !clear_of_older) continue;
    fitted.push_back({left + width / 2, label.text});
    free_right = left - kGap;
  }
  return fitted;
}

void DrawTimeLabels(platform::ui::DrawingContext& dc, const std::vector<TimeLabel>& labels, const Rect& label_area) {
  if (labels.empty()) return;
  dc.SaveState();
  // Saved and restored around the clip, so that it does not limit what is drawn next on the same
  // context.
  dc.IntersectClip(label_area);
  dc.SetFont(GraphLabelFont());
  dc.SetTextColour(kGraphAxis);
  const auto width_of = [&dc](const std::string& text) { return dc.TextExtent(text).width; };
  for (const TimeLabel& label : FitTimeLabels(labels, label_area, width_of)) {
    dc.TextOut(label.x - width_of(label.text) / 2, label_area.top, label.text);
  }
  dc.RestoreState();
}
