// A wait on one network socket that a client library drives (the record
// server's connection), bounded in time.
#pragma once

#include <chrono>
#include <string>

namespace zv {

enum class SocketWait { Ready, TimedOut, Failed };

// Until `socket` can be written (forWrite) or read, or `timeout` passes.
// An interruption by a signal counts as TimedOut: the caller's loop looks at
// its own deadline again. *error says why on Failed.
SocketWait WaitForSocket(int socket, bool forWrite, std::chrono::milliseconds timeout, std::string* error);

}  // namespace zv
