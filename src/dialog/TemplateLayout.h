// A dialog template laid out for what it shows. Controls created hidden
// (the main window's service controls) leave empty bands in the template;
// a front end that places controls by the template's dialog units closes
// those bands, and narrows the dialog to its shown controls, so the main
// view has no holes and fits a laptop screen. With every control shown
// (the service view) the template stays as it is.
#pragma once

#include <vector>

#include "res/Template.h"

namespace zv {

struct DuRect {
  int x, y, w, h;  // dialog units
};

struct TemplateLayout {
  int w, h;                    // the dialog
  std::vector<DuRect> places;  // one per control, in template order
};

TemplateLayout LayOutShown(const DialogDef& def, bool showAll);

// How a control follows its window when the window is resized. One control
// (the log) takes the room the window gains or gives up; what lies below
// it, or to its right, moves with its far edge; what spans it (its frames,
// the bar above it) grows with it; the rest keeps its place.
enum class Follow : unsigned char { Stay, Move, Grow };
struct Anchor {
  Follow x = Follow::Stay, y = Follow::Stay;
};

struct Stretch {
  std::vector<Anchor> anchors;  // one per control, in template order
  // Dialog units the window may lose in height: the room keeps `least`
  // units, and no frame closes over a control that keeps its place. The
  // window never gets narrower than its layout.
  int shrinkH = 0;
};

// `room`: the id of the control that takes the room. Controls that do not
// show (all of them show with `showAll`) move too, but hold nothing back.
Stretch StretchAround(const DialogDef& def, const TemplateLayout& layout, bool showAll, int room, int least);

}  // namespace zv
