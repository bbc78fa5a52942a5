/*
 * Names this host and process, and tells whether a process id is in use.
 */
#include "platform/Host.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace zv {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

long ProcessId() { return static_cast<long>(::getpid()); }

bool ProcessRuns(long pid) {
  if (pid <= 0) return false;
  // Signal 0 only probes; EPERM still means the process exists.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace zv
