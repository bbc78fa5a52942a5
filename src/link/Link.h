// The serial link to the instrument: one port for the process, shared by the
// UI thread and a download worker. An exchange (a command and its reply
// line) holds the port's lock from the write to the end of the reply, so
// the two threads never interleave bytes on the line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/SerialPort.h"

namespace zv {

using namespace std::chrono_literals;

// No reply wait is unbounded. Opening commands of the transfers may wait on
// a flash erase.
inline constexpr std::chrono::milliseconds kReplyTimeout = 5s;
inline constexpr std::chrono::milliseconds kOpeningReplyTimeout = 30s;

enum class Reply {
  Ok,       // a line beginning with 'R', LF received
  NotR,     // first byte not 'R'; the line was consumed
  Timeout,  // no complete line within the time-out
  Lost,     // the port is gone or not open
};

// Direction of a traced frame: 'W' written, 'R' read.
using TraceSink = std::function<void(char direction, std::span<const std::uint8_t> bytes)>;

class SerialLink {
 public:
  using PortFactory = std::function<std::unique_ptr<SerialPort>()>;

  SerialLink();
  ~SerialLink();

  void SetPortFactory(PortFactory f);
  void SetTrace(TraceSink sink);

  OpenError Open(const std::string& path);
  bool Configure(std::uint32_t baud);
  bool IsOpen() const;
  void Close();
  void Purge();
  std::string LastError() const;

  // Writes one whole frame and reads one reply line into reply[0, size),
  // NUL-terminated; stale input is discarded first. The buffer is cleared
  // before the read, so a failed reply leaves 0 as its first byte.
  Reply Exchange(std::span<const std::uint8_t> frame, char* reply, std::size_t size,
                 std::chrono::milliseconds timeout = kReplyTimeout);
  // Writes a frame that awaits no reply.
  Reply Send(std::span<const std::uint8_t> frame);

 private:
  Reply WriteCommand(std::span<const std::uint8_t> frame, Clock::time_point deadline);
  Reply ReadResponse(char* reply, std::size_t size, Clock::time_point deadline);
  void DiscardStaleInput();

  mutable std::mutex mu_;
  PortFactory factory_;
  std::unique_ptr<SerialPort> port_;
  TraceSink trace_;
};

// The link of the process.
SerialLink& Link();

// Judges of reply lines.
bool BeginsWithR(const char* reply);
bool IsSuccessReply(const char* reply);  // "Rexecu success" prefix
bool IsErrorReply(const char* reply);    // "Rexecu error" prefix

}  // namespace zv
