#include "platform/Terminal.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <system_error>
#include <thread>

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

namespace {

std::atomic<unsigned> g_resizes{0};

// A console tells no one when its window changes size (only a program that
// reads its input hears of it, and reading would take the operator's keys):
// a thread of its own looks at the window's width a few times a second, off
// the display's lock and its frames, and counts the changes.
void WatchConsoleWidth() {
  HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;  // no console: nothing changes
  auto width = [console] {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return ::GetConsoleScreenBufferInfo(console, &info) ? info.srWindow.Right - info.srWindow.Left + 1 : 0;
  };
  try {
    std::thread([console, width, last = width()]() mutable {
      for (;;) {
        ::Sleep(250);
        const int now = width();
        if (now == last) continue;
        last = now;
        g_resizes.fetch_add(1, std::memory_order_relaxed);
      }
    }).detach();
  } catch (const std::system_error&) {
    ::CloseHandle(console);  // no thread: the width read at the start stays
  }
}

}  // namespace

unsigned TerminalResizes() {
  static const bool watching = [] {
    WatchConsoleWidth();
    return true;
  }();
  (void)watching;
  return g_resizes.load(std::memory_order_relaxed);
}
// Windows has no SIGPIPE: a write to a closed pipe fails on its own.
void IgnoreBrokenPipe() {}

// A console's input would need a reader of its own that a stop can end;
// until then a test's prompts on Windows are answered by --yes.
bool CanAskOnTerminal() { return false; }

std::optional<std::string> ReadTerminalLine(const std::atomic<bool>&) { return std::nullopt; }

void IgnoreFileSizeLimitSignal() {}

}  // namespace zv
