#include "platform/Terminal.h"

#include <io.h>
#include <windows.h>

#include <atomic>

namespace zv {
namespace {

HANDLE HandleOf(std::FILE* stream) {
  const int fd = _fileno(stream);
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
  // The live display is drawn with escape sequences, which a console takes
  // once asked to (Windows 10 and later); an older console, a file or a
  // pipe gets plain lines.
  HANDLE h = HandleOf(stream);
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) || ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(HandleOf(stream), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

unsigned TerminalResizes() {
  // A console sends no signal when its window changes: every call says
  // "maybe", and the display compares the columns itself (a cheap call).
  static std::atomic<unsigned> calls{0};
  return ++calls;
}
// Windows has no SIGPIPE: a write to a closed pipe fails on its own.
void IgnoreBrokenPipe() {}

// A console's input would need a reader of its own that a stop can end;
// until then a test's prompts on Windows are answered by --yes.
bool CanAskOnTerminal() { return false; }

std::optional<std::string> ReadTerminalLine(const std::atomic<bool>&) { return std::nullopt; }

void IgnoreFileSizeLimitSignal() {}

}  // namespace zv
