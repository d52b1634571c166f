// What the Bandwidth window draws, worked out apart from the drawing: the
// scaled axis of one history level, its plot (the grid, a green bar of
// incoming and a blue line of outgoing bytes per second for each pixel
// column, newest at the right) and the time labels under each of the four
// graphs. The window renders these plots with a drawing context; tests
// compare their points. Byte sums and scales are 64-bit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/stats/bandwidth_history.h"
#include "platform/ui/colour.h"
#include "platform/ui/drawing.h"
#include "platform/ui/ui_types.h"

// The vertical axis of a level whose largest sample is `max_bytes` bytes
// per 5-minute slot: top value (bytes per second; 0 when the largest is
// below one byte per second) and the three labels
// (top, middle, "0"), each with its unit (" ", " k ", " m ").
struct GraphAxis {
  std::uint64_t top = 0;
  std::string labels[3];
};
GraphAxis GraphAxisFor(std::uint64_t max_bytes);

struct GraphLine {
  platform::ui::Point from;
  platform::ui::Point to;
  platform::ui::Colour colour = 0;
  bool operator==(const GraphLine&) const = default;
};

struct GraphText {
  std::string text;
  platform::ui::Rect box;
  unsigned format = 0;  // platform::ui::kDt*
  platform::ui::Colour colour = platform::ui::Rgb(0, 0, 0);
  bool operator==(const GraphText&) const = default;
};

// One graph in drawing order: the white area, the axis texts and lines.
// A level below one byte per second still gets its frame, axes, grid and
// time labels, on the smallest scale; one that holds no traffic at all
// says so in the middle of its plot.
struct GraphPlot {
  platform::ui::Rect area;
  GraphAxis axis;
  std::vector<GraphText> texts;
  std::vector<GraphLine> lines;
  // Where the time labels go (under the plot); empty when the area is too
  // small for a plot.
  platform::ui::Rect label_area;
};

// What the plot needs of the font: its metrics and a text's extent.
struct GraphFontMetrics {
  platform::ui::TextMetrics metrics;
  std::function<platform::ui::Size(const std::string&)> extent;
};

inline constexpr platform::ui::Colour kGraphIncoming = platform::ui::Rgb(0, 204, 0);
inline constexpr platform::ui::Colour kGraphOutgoing = platform::ui::Rgb(0, 0, 255);
inline constexpr platform::ui::Colour kGraphGrid = platform::ui::Rgb(128, 128, 128);
inline constexpr platform::ui::Colour kGraphAxis = platform::ui::Rgb(0, 0, 0);
inline constexpr platform::ui::Colour kGraphNotice = platform::ui::Rgb(128, 128, 128);
inline constexpr const char* kGraphNoData = "No data yet";

// The plot of `level` in `area`: a grid line every `per_division` samples,
// the newest one `offset` samples into its division.
GraphPlot PlotGraph(const BandwidthHistory& level, const platform::ui::Rect& area, int offset, int per_division,
                    const GraphFontMetrics& font);

// The four graphs, top to bottom.
enum class GraphKind { kDaily, kWeekly, kMonthly, kYearly };

// The 5-minute slot `slot` (UTC) as a local slot: minus the standard-time
// offset (`minutes_west`, no daylight saving; the stored history's slots
// rely on it), so in summer the graphs run an hour behind the wall clock.
std::int64_t LocalSlot(std::int64_t slot, int minutes_west);

// The grid position of graph `kind` at local slot `t`: its offset and
// samples per division.
struct GraphDivision {
  int offset = 0;
  int per_division = 1;
};
GraphDivision GraphDivisionFor(GraphKind kind, std::int64_t t);

// The time labels of graph `kind` at local slot `t` under `label_area`:
// each text centred on its x.
struct TimeLabel {
  int x = 0;
  std::string text;
  bool operator==(const TimeLabel&) const = default;
};
std::vector<TimeLabel> TimeLabels(GraphKind kind, std::int64_t t, const platform::ui::Rect& label_area);

// The labels of `labels` (newest first, as TimeLabels gives them) that are
// drawn whole in `label_area`, each centred on its x: a label that reaches
// over an edge moves inside, unless it would then come too near its
// neighbour, which keeps its true place; the label is then left out, as is
// a label wholly outside. `width_of` gives a text's width.
std::vector<TimeLabel> FitTimeLabels(const std::vector<TimeLabel>& labels,
                                     const platform::ui::Rect& label_area,
                                     const std::function<int(const std::string&)>& width_of);

// Draws a plot, then its time labels (fitted, FitTimeLabels), with `dc`.
void DrawGraphPlot(platform::ui::DrawingContext& dc, const GraphPlot& plot);
void DrawTimeLabels(platform::ui::DrawingContext& dc, const std::vector<TimeLabel>& labels,
                    const platform::ui::Rect& label_area);

// The font of the axis and time labels.
platform::ui::Font GraphLabelFont();
