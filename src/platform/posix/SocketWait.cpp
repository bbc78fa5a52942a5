/*
 * Waits on one socket with a single poll() call.
 */
#include "platform/SocketWait.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

namespace zv {

SocketWait WaitForSocket(int socket, bool forWrite, std::chrono::milliseconds timeout, std::string* error) {
  pollfd p{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
  const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  // POLLERR and POLLHUP land here too, so Ready does not promise success.
  if (ready > 0) return SocketWait::Ready;
  // A signal also ends the wait as TimedOut, perhaps before the timeout has passed.
  if (ready == 0 || errno == EINTR) return SocketWait::TimedOut;
  if (error) *error = std::string("poll: ") + std::strerror(errno);
  return SocketWait::Failed;
}

}  // namespace zv
