// The termios serial port, with the system calls of its I/O loops reachable,
// so that tests can interrupt or starve them (EINTR, EAGAIN) at will.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/Port.h"

namespace zv {

struct PortCalls {
  std::function<ssize_t(int, void*, std::size_t)> read = ::read;
  std::function<ssize_t(int, const void*, std::size_t)> write = ::write;
  std::function<int(pollfd*, nfds_t, int)> poll = ::poll;
};

// MakeTermiosPort() is this with the real calls.
std::unique_ptr<Port> MakeTermiosPortWith(PortCalls calls);

}  // namespace zv
