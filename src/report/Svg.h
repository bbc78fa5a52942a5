// The report's charts, written as SVG by hand: bars (stacked, with a share
// drawn as a line on a percent axis) and histograms with limits. Every
// shape sits on whole pixels with crisp edges, so a chart reads the same on
// screen and on paper, and its bars measure what their numbers say.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/Figures.h"

namespace zv::report {

// The size of every chart, in CSS pixels.
inline constexpr int kChartWidth = 720;
inline constexpr int kChartHeight = 290;
inline constexpr int kPlotLeft = 60, kPlotRight = 60, kPlotTop = 30, kPlotHeight = 200;

struct Series {
  std::string name;
  std::string colour;  // "#rrggbb"
  std::vector<double> values;
};

struct BarChart {
  std::vector<std::string> labels;  // one a bar, under it
  std::vector<Series> stacks;       // bottom first
  std::optional<Series> share;      // 0..1 each, a line on the right-hand percent axis
  std::string valueName;            // the left axis
};

struct HistogramChart {
  Histogram histogram;
  std::string colour;
  std::optional<double> low, high;  // limits, drawn as lines
  std::optional<double> mean;
  std::string valueName;  // under the axis
  std::string lowName, highName, meanName;
};

std::string DrawBars(const BarChart& chart);
std::string DrawHistogram(const HistogramChart& chart);

// A count axis: its step (1, 2 or 5 times a power of ten, at most five
// steps to `max`) and its top, the first step at or above `max`.
double AxisStep(double max);
double AxisTop(double max);
// Text for XML and HTML: & < > " ' as entities.
std::string Escaped(const std::string& text);
// A number as a person reads it: at most `digits` after the point, no trailing zeros.
std::string Number(double value, int digits = 3);

}  // namespace zv::report
