// This machine's name, as the production record names the station.
#pragma once

#include <string>

namespace zv {

std::string HostName();  // "localhost" when the system gives none

// This process's id, and whether a process of this machine still runs
// (true when it cannot tell: a process of another user).
long ProcessId();
bool ProcessRuns(long pid);

}  // namespace zv
