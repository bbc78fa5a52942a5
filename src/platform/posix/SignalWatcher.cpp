// A self-pipe: the handler only writes the signal's number, which is all a
// handler may safely do; the front end's loop reads it.
#include "platform/SignalWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace zv {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's only way to the watcher.
std::atomic<int> g_writeFd{-1};
struct sigaction g_previous[std::size(kSignals)];
bool g_caught[std::size(kSignals)];

extern "C" void OnTerminationSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  int fd = g_writeFd.load();
  // A full pipe already holds a signal: this one may be dropped.
  if (fd >= 0 && ::write(fd, &b, 1) < 0) errno = saved;
  errno = saved;
}

}  // namespace

SignalWatcher::SignalWatcher() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // signals keep their default: the program still ends
  readFd_ = fds[0];
  writeFd_ = fds[1];
  g_writeFd = writeFd_;
  struct sigaction sa {};
  sa.sa_handler = &OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    // A signal the tool was started to ignore (nohup, a background job of
    // a shell without job control) stays ignored: it was not meant for us.
    g_caught[i] = ::sigaction(kSignals[i], nullptr, &g_previous[i]) == 0 && g_previous[i].sa_handler != SIG_IGN &&
                  ::sigaction(kSignals[i], &sa, nullptr) == 0;
  }
}

SignalWatcher::~SignalWatcher() {
  if (readFd_ < 0) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (g_caught[i]) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_writeFd = -1;
  ::close(readFd_);
  ::close(writeFd_);
}

int SignalWatcher::Take() {
  if (readFd_ < 0) return 0;
  int first = 0;
  unsigned char b[16];
  for (;;) {
    ssize_t n = ::read(readFd_, b, sizeof b);
    if (n > 0) {
      for (ssize_t i = 0; i < n && !first; ++i) first = b[i];  // a 0 is a Wake()
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return first;
  }
}

void SignalWatcher::Wake() {
  const unsigned char none = 0;
  // A full pipe already ends the next Wait.
  if (writeFd_ >= 0 && ::write(writeFd_, &none, 1) < 0) return;
}

int SignalWatcher::Wait(std::chrono::milliseconds timeout) {
  if (readFd_ < 0) return 0;
  pollfd p{readFd_, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0 ? Take() : 0;
}

}  // namespace zv
