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
      if (y >= b)
        removed += b - a;
      else if (y > a)
        removed += y - a;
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

namespace {

struct Span {
  int from, to;
};

// Along one axis: beyond the room's far edge a control moves; across the
// whole room it grows; from inside the room up to its far edge or past it
// (a button kept flush with the log's right edge) it moves.
Follow FollowOn(Span c, Span room) {
  if (c.from >= room.to) return Follow::Move;
  if (c.to < room.to) return Follow::Stay;
  return c.from <= room.from ? Follow::Grow : Follow::Move;
}

bool Overlap(Span a, Span b) { return a.from < b.to && b.from < a.to; }

}  // namespace

Stretch StretchAround(const DialogDef& def, const TemplateLayout& layout, bool showAll, int room, int least) {
  const std::size_t n = def.controls.size();
  std::vector<Span> xs(n), ys(n);
  std::size_t r = n;
  for (std::size_t i = 0; i < n; ++i) {
    const DuRect& p = layout.places[i];
    xs[i] = {p.x, p.x + p.w};
    // What shows of a combo box is its closed box.
    ys[i] = {p.y, p.y + (def.controls[i].kind == Ctl::Combo ? std::min(p.h, kComboHeight) : p.h)};
    if (def.controls[i].id == room && r == n) r = i;
  }
  Stretch out;
  out.anchors.resize(n);
  if (r == n) return out;

  for (std::size_t i = 0; i < n; ++i) out.anchors[i] = {FollowOn(xs[i], xs[r]), FollowOn(ys[i], ys[r])};
  out.anchors[r] = {Follow::Grow, Follow::Grow};

  // The room gives up what it has beyond `least`; a frame that grows keeps
  // the controls inside it that stay; a control that moves up keeps clear
  // of one that stays above it.
  int shrink = std::max(0, ys[r].to - ys[r].from - least);
  auto shows = [&](std::size_t i) { return showAll || def.controls[i].shown; };
  for (std::size_t i = 0; i < n; ++i) {
    if (i == r || !shows(i) || out.anchors[i].y == Follow::Stay) continue;
    for (std::size_t k = 0; k < n; ++k) {
      if (k == i || !shows(k) || out.anchors[k].y != Follow::Stay || !Overlap(xs[i], xs[k])) continue;
      if (out.anchors[i].y == Follow::Grow && def.controls[i].kind == Ctl::Group && ys[k].from >= ys[i].from &&
          ys[k].to <= ys[i].to)
        shrink = std::min(shrink, std::max(0, ys[i].to - ys[k].to - kKeep));
      else if (out.anchors[i].y == Follow::Move && ys[k].to <= ys[i].from)
        shrink = std::min(shrink, std::max(0, ys[i].from - ys[k].to - kKeep));
    }
  }
  out.shrinkH = shrink;
  return out;
}

}  // namespace zv
