// The Qt Widgets front end of the tool.
#pragma once

#include <string>

#include "app/FrontEnd.h"

namespace zv {

// Qt's own Chinese texts (file chooser, standard buttons) for an all-Chinese
// tool, whatever the desktop's language. False when they are not installed.
bool LoadChineseTranslation();

// RunFrontEnd in a Qt build.
int RunQtFrontEnd(int& argc, char** argv, const FrontEndOptions& options);

}  // namespace zv
