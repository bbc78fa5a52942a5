// Dialog templates as data: one table of controls per window, the way a
// resource script describes a dialog. Coordinates are dialog units.
#pragma once

#include <span>
#include <string_view>

namespace zv {

enum class Ctl {
  DefButton,  // default push button
  Button,
  Radio,  // automatic radio button
  Edit,
  Combo,  // drop-down combo box
  ListBox,
  Progress,
  Tab,
  Label,
  Group,  // group frame
  Icon,   // icon label
  // A picture the program gives it: the boot screen as the instrument
  // will show it, scaled to fit.
  Picture,
};

// Style bits that matter to behaviour or to the look.
enum Style : unsigned {
  kNone = 0,
  kGroupStart = 1u << 0,  // first control of a radio group
  kSorted = 1u << 1,      // combo/list keeps items sorted (AddString)
  kEditable = 1u << 2,    // combo box accepts typed text
  kVScroll = 1u << 3,
  kHScroll = 1u << 4,  // edit scrolls horizontally
  kBorder = 1u << 5,
  kNotify = 1u << 6,
};

inline constexpr int kNoId = -1;  // labels and frames without id

struct ControlDef {
  int id;
  Ctl kind;
  std::string_view text;  // caption, UTF-8
  bool shown;
  bool enabled;
  int x, y, w, h;  // dialog units
  unsigned style = kNone;
};

struct DialogDef {
  int id;
  std::string_view caption;
  std::string_view font;  // face name
  int pointSize;
  int w, h;    // dialog units
  bool child;  // a page inside another window: no border, no caption
  std::span<const ControlDef> controls;
};

}  // namespace zv
