#include "report/Svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zv::report {
namespace {

constexpr int kPlotWidth = kChartWidth - kPlotLeft - kPlotRight;
constexpr int kPlotBottom = kPlotTop + kPlotHeight;
constexpr const char* kAxisColour = "#444444";
constexpr const char* kGridColour = "#dddddd";

std::string Px(double v) { return std::to_string(std::lround(v)); }

// About how wide a text is drawn at 12 px: a CJK character a full em, others about half.
double TextWidth(const std::string& text) {
  double w = 0;
  for (unsigned char c : text) {
    if (c < 0x80)
      w += 7;
    else if ((c & 0xc0) != 0x80)
      w += 12;
  }
  return w;
}

std::string Open(int height = kChartHeight) {
  return "<svg class=\"chart\" width=\"" + std::to_string(kChartWidth) + "\" height=\"" + std::to_string(height) +
         "\" viewBox=\"0 0 " + std::to_string(kChartWidth) + " " + std::to_string(height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "middle",
                 const std::string& extra = "") {
  return "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" + Escaped(text) +
         "</text>\n";
}

std::string Rect(int x, int y, int w, int h, const std::string& fill, const std::string& cls = "") {
  return "<rect" + (cls.empty() ? std::string() : " class=\"" + cls + "\"") + " x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(y) + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"" +
         fill + "\" shape-rendering=\"crispEdges\"/>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& colour, const std::string& extra = "") {
  return "<line x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) + "\" stroke=\"" +
         colour + "\" shape-rendering=\"crispEdges\"" + extra + "/>\n";
}

// The left axis of counts with its grid, 0 to `top` in steps.
std::string CountAxis(double top, const std::string& name) {
  std::string s;
  const double step = AxisStep(top);
  for (double v = 0; v <= top + step / 2; v += step) {
    const double y = kPlotBottom - v / top * kPlotHeight;
    s += Line(kPlotLeft, y, kPlotLeft + kPlotWidth, y, kGridColour);
    s += Text(kPlotLeft - 6, y + 4, Number(v), "end");
  }
  s += Line(kPlotLeft, kPlotTop, kPlotLeft, kPlotBottom, kAxisColour);
  s += Line(kPlotLeft, kPlotBottom, kPlotLeft + kPlotWidth, kPlotBottom, kAxisColour);
  s += Text(kPlotLeft, kPlotTop - 12, name, "start");
  return s;
}

// Swatches and names over the plot, from the right.
std::string Legend(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string s;
  double x = kPlotLeft + kPlotWidth;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const double w = 14 + TextWidth(it->first) + 14;
    x -= w;
    s += "<rect x=\"" + Px(x) + "\" y=\"" + std::to_string(kPlotTop - 22) +
         "\" width=\"10\" height=\"10\" rx=\"5\" fill=\"" + it->second + "\"/>\n";
    s += Text(x + 14, kPlotTop - 13, it->first, "start");
  }
  return s;
}

}  // namespace

std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Number(double value, int digits) {
  if (!std::isfinite(value)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, value);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

double AxisStep(double max) {
  double step = 1;
  for (double power = 1;; power *= 10) {
    for (double m : {1.0, 2.0, 5.0}) {
      step = m * power;
      if (std::ceil(max / step - 1e-9) <= 5) return step;
    }
  }
}

double AxisTop(double max) {
  if (!(max > 0)) return 1;
  const double step = AxisStep(max);
  return std::ceil(max / step - 1e-9) * step;
}

std::string DrawBars(const BarChart& chart) {
  const std::size_t n = chart.labels.size();
  double max = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double total = 0;
    for (const Series& s : chart.stacks) total += i < s.values.size() ? s.values[i] : 0;
    max = std::max(max, total);
  }
  const double top = AxisTop(max);
  // Labels wider than their bar's room, or many of them, are written aslant
  // (55 degrees), and the chart grows downward to hold them.
  const double slot = n ? double(kPlotWidth) / double(n) : double(kPlotWidth);
  double widest = 0;
  for (const std::string& label : chart.labels) widest = std::max(widest, TextWidth(label));
  const bool slanted = n > 8 || widest > slot - 6;
  const int height = slanted ? std::max(kChartHeight, kPlotBottom + 24 + int(std::ceil(widest * 0.83))) : kChartHeight;
  std::string svg = Open(height) + CountAxis(top, chart.valueName);
  std::vector<std::pair<std::string, std::string>> legend;
  for (const Series& s : chart.stacks) legend.emplace_back(s.name, s.colour);
  if (chart.share) legend.emplace_back(chart.share->name, chart.share->colour);
  if (legend.size() > 1 || chart.share) svg += Legend(legend);
  if (chart.share) {
    for (int pct = 0; pct <= 100; pct += 25) {
      const double y = kPlotBottom - pct / 100.0 * kPlotHeight;
      svg += Text(kPlotLeft + kPlotWidth + 6, y + 4, std::to_string(pct) + "%", "start");
    }
    svg += Line(kPlotLeft + kPlotWidth, kPlotTop, kPlotLeft + kPlotWidth, kPlotBottom, kAxisColour);
  }
  if (n == 0) return svg + "</svg>\n";
  const int barWidth = std::max(1, int(slot * 0.7));
  // Labels under at most about 24 bars; the rest are left out evenly.
  const std::size_t labelEvery = std::max<std::size_t>(1, (n + 23) / 24);
  for (std::size_t i = 0; i < n; ++i) {
    const int x = kPlotLeft + int(std::floor(double(i) * slot + (slot - barWidth) / 2));
    double below = 0;
    for (const Series& s : chart.stacks) {
      const double v = i < s.values.size() ? s.values[i] : 0;
      // Each edge is the rounded sum below it, so stacked parts meet without a gap.
      const int y0 = kPlotBottom - int(std::lround(below / top * kPlotHeight));
      below += v;
      const int y1 = kPlotBottom - int(std::lround(below / top * kPlotHeight));
      if (y0 > y1) svg += Rect(x, y1, barWidth, y0 - y1, s.colour, "bar");
    }
    if (i % labelEvery == 0) {
      const double cx = x + barWidth / 2.0;
      if (slanted) {
        svg += Text(cx, kPlotBottom + 14, chart.labels[i], "end",
                    " transform=\"rotate(-55 " + Px(cx) + " " + std::to_string(kPlotBottom + 14) + ")\"");
      } else {
        svg += Text(cx, kPlotBottom + 16, chart.labels[i]);
      }
    }
  }
  if (chart.share) {
    std::string points;
    std::string dots;
    for (std::size_t i = 0; i < n && i < chart.share->values.size(); ++i) {
      const double cx = kPlotLeft + double(i) * slot + slot / 2;
      const double cy = kPlotBottom - std::clamp(chart.share->values[i], 0.0, 1.0) * kPlotHeight;
      points += (points.empty() ? "" : " ") + Px(cx) + "," + Px(cy);
      dots += "<circle cx=\"" + Px(cx) + "\" cy=\"" + Px(cy) + "\" r=\"3\" fill=\"" + chart.share->colour + "\"/>\n";
    }
    svg += "<polyline fill=\"none\" stroke=\"" + chart.share->colour + "\" stroke-width=\"2\" points=\"" + points +
           "\"/>\n" + dots;
  }
  return svg + "</svg>\n";
}

std::string DrawHistogram(const HistogramChart& chart) {
  const Histogram& h = chart.histogram;
  double lo = h.start, hi = h.end();
  if (chart.low) lo = std::min(lo, *chart.low);
  if (chart.high) hi = std::max(hi, *chart.high);
  if (!(hi > lo)) hi = lo + 1;
  const double pad = (hi - lo) * 0.05;
  lo -= pad;
  hi += pad;
  auto px = [&](double v) { return kPlotLeft + (v - lo) / (hi - lo) * kPlotWidth; };
  std::int64_t max = 0;
  for (std::int64_t c : h.counts) max = std::max(max, c);
  const double top = AxisTop(double(max));
  std::string svg = Open() + CountAxis(top, "");
  // Ticks under the axis at round values.
  const double step = NiceWidth(lo, hi, 8);
  for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
    svg += Line(px(v), kPlotBottom, px(v), kPlotBottom + 4, kAxisColour);
    svg += Text(px(v), kPlotBottom + 17, Number(v, 4));
  }
  svg += Text(kPlotLeft + kPlotWidth / 2.0, kPlotBottom + 40, chart.valueName);
  for (std::size_t i = 0; i < h.counts.size(); ++i) {
    if (h.counts[i] == 0) continue;
    const int x0 = int(std::lround(px(h.start + double(i) * h.width)));
    const int x1 = int(std::lround(px(h.start + double(i + 1) * h.width)));
    const int height = int(std::lround(double(h.counts[i]) / top * kPlotHeight));
    if (height > 0) svg += Rect(x0, kPlotBottom - height, std::max(1, x1 - x0 - 1), height, chart.colour, "bar");
  }
  std::vector<std::pair<std::string, std::string>> legend;
  auto mark = [&](std::optional<double> at, const std::string& name, const char* colour, const char* dash) {
    if (!at) return;
    svg += Line(px(*at), kPlotTop, px(*at), kPlotBottom, colour,
                std::string(" stroke-width=\"2\" stroke-dasharray=\"") + dash + "\"");
    legend.emplace_back(name + " " + Number(*at, 4), colour);
  };
  mark(chart.low, chart.lowName, "#6a1b9a", "6 3");
  mark(chart.mean, chart.meanName, "#000000", "2 2");
  mark(chart.high, chart.highName, "#6a1b9a", "6 3");
  if (!legend.empty()) svg += Legend(legend);
  return svg + "</svg>\n";
}

}  // namespace zv::report
