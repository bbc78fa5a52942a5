// An in-memory dialog template (DLGTEMPLATEEX) built from one of the tool's
// template tables, in dialog units, as a resource compiler would lay it out,
// with the bands that only hidden controls fill closed (LayOutShown).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "res/Template.h"

namespace zv::win {

struct TemplateOptions {
  bool showAll = false;   // hidden controls are created visible (the service view)
  std::string_view font;  // face and size; empty: the template's own
  int pointSize = 0;
  bool minimizeBox = false;  // top-level windows only
  bool resizable = false;    // a sizing frame and the maximize box, top-level windows only
};

// DWORD-aligned bytes for DialogBoxIndirectParamW / CreateDialogIndirectParamW.
std::vector<std::uint32_t> BuildDialogTemplate(const DialogDef& def, const TemplateOptions& options);

}  // namespace zv::win
