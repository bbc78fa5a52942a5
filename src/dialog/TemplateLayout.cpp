#include "dialog/TemplateLayout.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

// Bands wider than this with nothing shown in them are closed up to kKeep,
// the space the templates leave between two frames.
constexpr int kMinGap = 8;
constexpr int kKeep = 4;
// The part of a frame that shows: its caption row and its bottom edge.
constexpr int kFrameCaption = 9;
constexpr int kFrameBottom = 2;
// A combo box's template height is that of its dropped-down list.
constexpr int kComboHeight = 14;

}  // namespace

TemplateLayout LayOutShown(const DialogDef& def, bool showAll) {
  TemplateLayout out{def.w, def.h, {}};
  for (const ControlDef& c : def.controls) out.places.push_back({c.x, c.y, c.w, c.h});
  if (showAll) return out;

  // What occupies each band of rows: every shown control, but of a frame
  // only its caption and bottom edge (its inside may be closed up).
  std::vector<std::pair<int, int>> used;
  int left = def.w, right = 0;
  for (const ControlDef& c : def.controls) {
    if (!c.shown) continue;
    left = std::min(left, c.x);
    right = std::max(right, c.x + c.w);
    if (c.kind == Ctl::Group) {
      used.emplace_back(c.y, c.y + kFrameCaption);
      used.emplace_back(c.y + c.h - kFrameBottom, c.y + c.h);
    } else {
      used.emplace_back(c.y, c.y + (c.kind == Ctl::Combo ? kComboHeight : c.h));
    }
  }
  if (used.empty()) return out;
  std::sort(used.begin(), used.end());

  // Rows [from, to) to take out, in order.
  std::vector<std::pair<int, int>> cuts;
  int end = used.front().second;
  for (const auto& [a, b] : used) {
    if (a - end > kMinGap) cuts.emplace_back(end + kKeep, a);
    end = std::max(end, b);
  }
  if (def.h - end > kMinGap) cuts.emplace_back(end + kKeep, def.h);
  auto map = [&](int y) {
    int removed = 0;
    for (const auto& [a, b] : cuts) {
      if (y >= b) removed += b - a;
      else if (y > a) removed += y - a;
    }
    return y - removed;
  };

  for (std::size_t i = 0; i < def.controls.size(); ++i) {
    const ControlDef& c = def.controls[i];
    DuRect& r = out.places[i];
    r.y = map(c.y);
    // A combo box keeps its list's height; anything else spans what is left of it.
    r.h = c.kind == Ctl::Combo ? c.h : map(c.y + c.h) - r.y;
  }
  out.h = map(def.h);
  // Columns with nothing shown in them go as well: the margin on the right
  // as on the left.
  if (right > 0 && right + left < def.w) out.w = right + left;
  return out;
}

}  // namespace zv
