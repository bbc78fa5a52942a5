/*
 * Terminal queries, signal setup and an interruptible line reader over plain POSIX calls. A
 * SIGWINCH handler bumps a lock-free counter, so callers detect a resize by comparing two
 * TerminalResizes() results.
 */
#include "platform/Terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace zv {
namespace {

std::atomic<unsigned> g_resizes{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "counted in a signal handler");

extern "C" void OnResize(int) { g_resizes.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
  winsize ws{};
  // A terminal may report 0 columns with success; that falls back to 80 too.
  if (ioctl(fileno(stream), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// The first call installs the handler; earlier resizes are not counted.
unsigned TerminalResizes() {
  // SIGWINCH is ignored by default: catching it changes nothing else, and
  // every wait of the program already takes EINTR (termination signals).
  static const bool watching = [] {
    struct sigaction sa {};
    sa.sa_handler = &OnResize;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGWINCH, &sa, nullptr) == 0;
  }();
  (void)watching;
  return g_resizes.load(std::memory_order_relaxed);
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool CanAskOnTerminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<std::string> ReadTerminalLine(const std::atomic<bool>& stop) {
  std::string line;
  while (!stop) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // Waking every 100 ms lets a set stop flag end an idle wait.
    const int r = ::poll(&p, 1, 100);
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (r <= 0) continue;
    char c;
    // Reading one byte at a time leaves input after the newline for the next call.
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of input discards a partial line: "ab" without a newline gives nullopt.
    if (got <= 0) return std::nullopt;
    if (c == '\n') return line;
    if (c != '\r') line += c;
  }
  return std::nullopt;
}

void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace zv
