#include "ui/win32/StationWindow.h"

#include <cstdio>

namespace zv::win {

int RunStationWindow(const StationWindowArgs&) {
  std::fprintf(stderr, "zvtool: the station window is not part of the Windows build\n");
  return 2;
}

void OpenStationWindow(HWND, const StationWindowArgs&) {}

}  // namespace zv::win
