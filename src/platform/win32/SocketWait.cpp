/*
 * Blocks on one socket until it is ready, the timeout runs out or the poll fails, and tells the
 * caller which.
 */
#include "platform/SocketWait.h"

#include <winsock2.h>

#include "platform/win32/WinText.h"

namespace zv {

SocketWait WaitForSocket(int socket, bool forWrite, std::chrono::milliseconds timeout, std::string* error) {
  // A client library hands out its SOCKET as an int.
  WSAPOLLFD p{static_cast<SOCKET>(socket), static_cast<SHORT>(forWrite ? POLLWRNORM : POLLRDNORM), 0};
  const int ready = ::WSAPoll(&p, 1, static_cast<INT>(timeout.count()));
  // An error or hang-up also counts as ready, so this does not promise data.
  if (ready > 0) return SocketWait::Ready;
  if (ready == 0) return SocketWait::TimedOut;
  if (error) *error = win::ErrorText("poll", static_cast<unsigned long>(::WSAGetLastError()));
  return SocketWait::Failed;
}

}  // namespace zv
