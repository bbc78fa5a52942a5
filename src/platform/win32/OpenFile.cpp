#include <cstdio>

#include "platform/Utf8Path.h"
#include "platform/win32/WinText.h"

namespace zv {

// fopen would read the path in the ANSI code page.
std::FILE* OpenFile(const std::string& utf8Path, const char* mode) {
  return _wfopen(win::Widen(utf8Path).c_str(), win::Widen(mode).c_str());
}

}  // namespace zv
