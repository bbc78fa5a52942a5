// The main window's template laid out for what it shows: no empty bands
// where the hidden service controls are, and a size that fits a laptop.
#include <gtest/gtest.h>

#include "res/Resource.h"
#include "res/Templates.h"
#include "ui/TemplateLayout.h"

namespace {

using zv::res::MainDialog;

std::size_t IndexOf(int id) {
  const auto& c = MainDialog().controls;
  for (std::size_t i = 0; i < c.size(); ++i)
    if (c[i].id == id) return i;
  return c.size();
}

std::size_t IndexOfFrame(std::string_view caption) {
  const auto& c = MainDialog().controls;
  for (std::size_t i = 0; i < c.size(); ++i)
    if (c[i].kind == zv::Ctl::Group && c[i].text == caption) return i;
  return c.size();
}

TEST(TemplateLayout, MainViewClosesTheHiddenBandsAndColumn) {
  const zv::TemplateLayout l = zv::LayOutShown(MainDialog(), false);
  const zv::DuRect connect = l.places[IndexOfFrame("设备连接")];
  const zv::DuRect update = l.places[IndexOfFrame("程序更新")];
  const zv::DuRect outer = l.places[IndexOfFrame("生产配置")];
  const zv::DuRect log = l.places[IndexOf(zv::res::IDC_LOG)];
  const zv::DuRect progress = l.places[IndexOf(zv::res::IDC_PROGRESS)];
  const zv::DuRect cancel = l.places[IndexOf(zv::res::IDCANCEL)];

  // The firmware frame follows the port frame as frames follow each other.
  EXPECT_EQ(update.y - (connect.y + connect.h), 4);
  // What is inside a frame moves with it.
  EXPECT_EQ(l.places[IndexOf(zv::res::IDC_OPEN_FIRMWARE)].y - update.y, 237 - 206);
  // The rest keeps its order and spacing.
  EXPECT_GT(progress.y, update.y + update.h);
  EXPECT_EQ(log.y - progress.y, 276 - 260);
  EXPECT_EQ(log.h, 204);
  EXPECT_EQ(cancel.y - (log.y + log.h), 488 - 480);
  // The outer frame still holds it all, and the window holds the frame.
  EXPECT_LE(outer.y + outer.h, l.h);
  EXPECT_GT(outer.y + outer.h, cancel.y + cancel.h);
  // One column: 276 x 357 dialog units, 414 x 536 pixels in 9-point SimSun.
  EXPECT_EQ(l.w, 276);
  EXPECT_LT(l.h, 380);
}

TEST(TemplateLayout, ServiceViewKeepsTheTemplate) {
  const zv::TemplateLayout l = zv::LayOutShown(MainDialog(), true);
  EXPECT_EQ(l.w, 537);
  EXPECT_EQ(l.h, 511);
  const auto& c = MainDialog().controls;
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(l.places[i].y, c[i].y) << i;
    EXPECT_EQ(l.places[i].h, c[i].h) << i;
  }
}

}  // namespace
