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

}  // namespace zv
