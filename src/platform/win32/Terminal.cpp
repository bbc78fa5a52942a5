#include "platform/Terminal.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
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

namespace {

// The console's keyboard: standard input when it is the console; when the
// program was given no standard input at all (Windows gives a window
// program none, also on the console it joined), the console's own.
// INVALID_HANDLE_VALUE when input comes from a file or a pipe, or there is
// no console.
HANDLE ConsoleInput() {
  static const HANDLE input = [] {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in && in != INVALID_HANDLE_VALUE && ::GetConsoleMode(in, &mode)) return in;
    if (in && in != INVALID_HANDLE_VALUE && ::GetFileType(in) != FILE_TYPE_UNKNOWN) return INVALID_HANDLE_VALUE;
    HANDLE con = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (con != INVALID_HANDLE_VALUE && !::GetConsoleMode(con, &mode)) {
      ::CloseHandle(con);
      return INVALID_HANDLE_VALUE;
    }
    return con;
  }();
  return input;
}

// Where the typed characters are shown: the console's screen, whatever
// the program's output streams are.
HANDLE ConsoleScreen() {
  static const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  return screen;
}

void Echo(const std::wstring& text) {
  DWORD written = 0;
  if (ConsoleScreen() != INVALID_HANDLE_VALUE)
    ::WriteConsoleW(ConsoleScreen(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

bool CanAskOnTerminal() { return ConsoleInput() != INVALID_HANDLE_VALUE; }

std::optional<std::string> ReadTerminalLine(const std::atomic<bool>& stop) {
  // The keys one at a time, so that a stop ends the wait: a line read by
  // the console itself would hold the thread until Enter. The line is
  // edited and shown here (Backspace takes back the last character); Ctrl+C
  // stays the system's, which raises the stop.
  HANDLE in = ConsoleInput();
  if (in == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring line;
  while (!stop) {
    // Looked at a few times a second (the console's handle is not one to
    // wait on everywhere).
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(in, &waiting)) return std::nullopt;
    if (waiting == 0) {
      ::Sleep(50);
      continue;
    }
    // One event at a time: what comes after the line's end stays queued
    // for the next question.
    INPUT_RECORD events[1];
    DWORD got = 0;
    if (!::ReadConsoleInputW(in, events, 1, &got)) return std::nullopt;
    for (DWORD i = 0; i < got; ++i) {
      if (events[i].EventType != KEY_EVENT || !events[i].Event.KeyEvent.bKeyDown) continue;
      const wchar_t c = events[i].Event.KeyEvent.uChar.UnicodeChar;
      for (WORD n = std::max<WORD>(1, events[i].Event.KeyEvent.wRepeatCount); n > 0; --n) {
        if (c == L'\r' || c == L'\n') {
          Echo(L"\r\n");
          return Utf8(line);
        }
        if (c == L'\b') {
          if (line.empty()) continue;
          // Both halves of a character beyond the first plane go.
          if (line.size() >= 2 && line.back() >= 0xDC00 && line.back() <= 0xDFFF) line.pop_back();
          line.pop_back();
          Echo(L"\b \b");
          continue;
        }
        if (c < 0x20) continue;  // no character (a Shift, an arrow) or a control key
        line.push_back(c);
        Echo(std::wstring(1, c));
      }
    }
  }
  return std::nullopt;
}

void IgnoreFileSizeLimitSignal() {}

}  // namespace zv
