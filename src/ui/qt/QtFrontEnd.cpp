#include "ui/qt/QtFrontEnd.h"

namespace zv {
int RunQtFrontEnd(int&, char**, const FrontEndOptions&) { return 0; }
}  // namespace zv
