// The main window's template laid out for what it shows: no empty bands
// where the hidden service controls are, nothing moved out of order or out
// of its frame, and a size that fits a laptop. The checks are properties of
// any sound layout, so an edit of the template does not break them.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "dialog/TemplateLayout.h"
#include "res/Resource.h"
#include "res/Templates.h"

namespace {

using zv::ControlDef;
using zv::Ctl;
using zv::DuRect;
using zv::res::MainDialog;
constexpr int kNoIdForTest = zv::kNoId;

// The widest band with nothing in it that the templates leave between two
// frames; a closed-up band keeps no more.
constexpr int kGap = 8;

bool Inside(const DuRect& in, const DuRect& out) {
  return in.x >= out.x && in.y >= out.y && in.x + in.w <= out.x + out.w && in.y + in.h <= out.y + out.h;
}
DuRect Rect(const ControlDef& c) { return {c.x, c.y, c.w, c.h}; }
// The bottom of what shows: a combo box's height in a template is that of
// its dropped-down list, its closed box is 14 units tall.
int Bottom(const ControlDef& c, const DuRect& r) { return r.y + (c.kind == Ctl::Combo ? std::min(r.h, 14) : r.h); }

// The rows a shown control takes on the screen: of a frame only its caption
// row and its bottom edge (its inside is the controls').
std::vector<std::pair<int, int>> UsedRows(const zv::TemplateLayout& l) {
  std::vector<std::pair<int, int>> used;
  const auto& controls = MainDialog().controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!controls[i].shown) continue;
    const DuRect& r = l.places[i];
    if (controls[i].kind == Ctl::Group) {
      used.emplace_back(r.y, r.y + 9);
      used.emplace_back(r.y + r.h - 2, r.y + r.h);
    } else {
      used.emplace_back(r.y, Bottom(controls[i], r));
    }
  }
  std::sort(used.begin(), used.end());
  return used;
}

TEST(TemplateLayout, MainViewHasNoEmptyBandWiderThanTheGap) {
  const zv::TemplateLayout l = zv::LayOutShown(MainDialog(), false);
  const auto used = UsedRows(l);
  ASSERT_FALSE(used.empty());
  int end = used.front().second;
  for (const auto& [from, to] : used) {
    EXPECT_LE(from - end, kGap) << "nothing shown in rows " << end << " to " << from;
    end = std::max(end, to);
  }
  EXPECT_LE(l.h - end, kGap) << "nothing shown below row " << end;
  // No empty column either: the margin on the right is no wider than on the left.
  int left = l.w, right = 0;
  const auto& controls = MainDialog().controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!controls[i].shown) continue;
    left = std::min(left, l.places[i].x);
    right = std::max(right, l.places[i].x + l.places[i].w);
  }
  EXPECT_LE(l.w - right, left);
}

// Closing a band moves what is below it up, never past what was above it,
// and never out of the frame that holds it.
TEST(TemplateLayout, MainViewKeepsOrderAndFrames) {
  const zv::TemplateLayout l = zv::LayOutShown(MainDialog(), false);
  const auto& c = MainDialog().controls;
  ASSERT_EQ(l.places.size(), c.size());
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (!c[i].shown) continue;
    EXPECT_EQ(l.places[i].x, c[i].x) << c[i].text << " " << c[i].id;
    EXPECT_EQ(l.places[i].w, c[i].w) << c[i].text << " " << c[i].id;
    for (std::size_t j = 0; j < c.size(); ++j) {
      if (!c[j].shown || i == j) continue;
      if (c[i].y < c[j].y) {
        EXPECT_LE(l.places[i].y, l.places[j].y) << c[i].id << " above " << c[j].id;
      }
      if (Bottom(c[i], Rect(c[i])) <= c[j].y) {
        EXPECT_LE(Bottom(c[i], l.places[i]), l.places[j].y) << c[i].id << " wholly above " << c[j].id;
      }
      if (c[j].kind == Ctl::Group && Inside(Rect(c[i]), Rect(c[j]))) {
        EXPECT_TRUE(Inside(l.places[i], l.places[j])) << c[i].text << " " << c[i].id << " left frame " << c[j].text;
      }
    }
    EXPECT_TRUE(Inside(l.places[i], {0, 0, l.w, l.h})) << c[i].text << " " << c[i].id << " outside the window";
  }
}

// 1.5 pixels a dialog unit in the window's 9-point SimSun: the main view
// with its caption and frame fits the work area of a 1366 x 768 screen
// with a taskbar (1366 x 738), and is narrower than the service view.
TEST(TemplateLayout, MainViewFitsALaptopScreen) {
  const zv::TemplateLayout main = zv::LayOutShown(MainDialog(), false);
  const zv::TemplateLayout service = zv::LayOutShown(MainDialog(), true);
  EXPECT_LE(main.w * 3 / 2 + 16, 1366);
  EXPECT_LE(main.h * 3 / 2 + 40, 738);
  EXPECT_LT(main.w, service.w);
  EXPECT_LT(main.h, service.h);
}

TEST(TemplateLayout, ServiceViewKeepsTheTemplate) {
  const zv::TemplateLayout l = zv::LayOutShown(MainDialog(), true);
  EXPECT_EQ(l.w, MainDialog().w);
  EXPECT_EQ(l.h, MainDialog().h);
  const auto& c = MainDialog().controls;
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(l.places[i].x, c[i].x) << i;
    EXPECT_EQ(l.places[i].y, c[i].y) << i;
    EXPECT_EQ(l.places[i].w, c[i].w) << i;
    EXPECT_EQ(l.places[i].h, c[i].h) << i;
  }
}

// The log takes the room a resize gives or takes: a small window with a
// log in a frame, a bar above it, buttons below, and a column beside it.
TEST(TemplateLayout, TheLogTakesTheRoomAndTheRestFollowsIt) {
  using zv::Follow;
  constexpr int kLog = 10;
  static constexpr ControlDef kControls[] = {
      {kNoIdForTest, Ctl::Group, "frame", true, true, 4, 4, 200, 200},
      {1, Ctl::Progress, "", true, true, 10, 20, 180, 10},
      {kLog, Ctl::ListBox, "", true, true, 10, 40, 180, 120},
      {2, Ctl::Button, "left", true, true, 10, 170, 50, 14},
      {3, Ctl::Button, "right", true, true, 140, 170, 50, 14},
      {4, Ctl::Combo, "", true, true, 60, 8, 60, 100},
      {kNoIdForTest, Ctl::Group, "beside", true, true, 210, 4, 100, 200},
      {5, Ctl::Label, "kept", true, true, 216, 20, 80, 10},
  };
  const zv::DialogDef def{1, "t", "宋体", 9, 320, 210, false, kControls};
  const zv::TemplateLayout layout = zv::LayOutShown(def, true);
  const zv::Stretch s = zv::StretchAround(def, layout, true, kLog, 40);
  const struct {
    int index;
    Follow x, y;
  } cases[] = {
      {0, Follow::Grow, Follow::Grow},  // the frame around the log
      {1, Follow::Grow, Follow::Stay},  // the bar above it, as wide as it
      {2, Follow::Grow, Follow::Grow},  // the log
      {3, Follow::Stay, Follow::Move},  // below it on the left
      {4, Follow::Move, Follow::Move},  // below it, flush with its right edge
      {5, Follow::Stay, Follow::Stay},  // the combo box above, whatever its list's height
      {6, Follow::Move, Follow::Grow},  // the column beside it
      {7, Follow::Move, Follow::Stay},
  };
  ASSERT_EQ(s.anchors.size(), std::size(kControls));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(s.anchors[static_cast<std::size_t>(c.index)].x, c.x);
    EXPECT_EQ(s.anchors[static_cast<std::size_t>(c.index)].y, c.y);
  }
  // The log keeps 40 of its 120 units.
  EXPECT_EQ(s.shrinkH, 80);
  // A frame beside it may not close over a control that stays: the label
  // ends at 160, the frame at 204, 4 units kept between. The label is one
  // of the service view's: in the main view it holds nothing back.
  static constexpr ControlDef kLow[] = {
      {kLog, Ctl::ListBox, "", true, true, 10, 10, 180, 180},
      {kNoIdForTest, Ctl::Group, "beside", true, true, 210, 4, 100, 200},
      {5, Ctl::Label, "kept", false, true, 216, 150, 80, 10},
  };
  const zv::DialogDef low{1, "t", "宋体", 9, 320, 210, false, kLow};
  EXPECT_EQ(zv::StretchAround(low, zv::LayOutShown(low, true), true, kLog, 40).shrinkH, 204 - 160 - 4);
  EXPECT_EQ(zv::StretchAround(low, zv::LayOutShown(low, true), false, kLog, 40).shrinkH, 140);
}

// The service view, 521 units tall (782 pixels at 1.5 pixels a unit), fits
// a 1366 x 768 screen above a 40-pixel taskbar with its title bar and frame
// (about 30 pixels) once the log gives up room, and the log keeps 48 units.
TEST(TemplateLayout, ServiceViewCanShrinkToALaptopScreen) {
  const zv::TemplateLayout l = zv::LayOutShown(MainDialog(), true);
  const zv::Stretch s = zv::StretchAround(MainDialog(), l, true, zv::res::IDC_LOG, 48);
  EXPECT_LE((l.h - s.shrinkH) * 3 / 2 + 30, 768 - 40);
  for (bool service : {false, true}) {
    const zv::TemplateLayout v = zv::LayOutShown(MainDialog(), service);
    const zv::Stretch t = zv::StretchAround(MainDialog(), v, service, zv::res::IDC_LOG, 48);
    const auto& c = MainDialog().controls;
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (c[i].id != zv::res::IDC_LOG) continue;
      EXPECT_GE(v.places[i].h - t.shrinkH, 48);
      EXPECT_EQ(t.anchors[i].y, zv::Follow::Grow);
    }
  }
}

}  // namespace
