// A serial port as the link needs it: open exclusively, raw 8N1, whole-frame
// writes, reads with a deadline, purge. One implementation speaks termios
// (posix/TermiosPort.cpp), one the Win32 communications API
// (win32/CommPort.cpp); the build picks the one of its platform. Tests use
// their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zv {

using Clock = std::chrono::steady_clock;

enum class OpenError {
  None,
  Busy,          // held by another program
  Permission,    // no access rights
  NoDevice,      // no such device
  NotATerminal,  // the path is no serial device (a file, a folder, /dev/null)
  Other,
};

enum class IoStatus {
  Ok,
  Timeout,      // nothing arrived before the deadline
  Lost,         // the device is gone (hang-up, EIO, end of file) or not open
  Interrupted,  // Interrupt() ended the wait
};

// An FTDI USB adapter's latency timer: the chip keeps what it received
// until its buffer fills or the timer runs out, so every short reply waits
// the whole timer.
struct AdapterLatency {
  std::string vendor;  // USB ids, four lower-case hex digits each
  std::string product;
  int ms = 0;
};

struct IoResult {
  IoStatus status = IoStatus::Ok;
  std::size_t count = 0;  // bytes transferred
};

class Port {
 public:
  virtual ~Port() = default;
  virtual OpenError Open(const std::string& path) = 0;
  // Raw 8N1 at the given rate, no flow control. False when refused.
  virtual bool Configure(std::uint32_t baud) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  // Writes all n bytes (one write() where the driver takes them at once).
  virtual IoResult Write(const std::uint8_t* data, std::size_t n, Clock::time_point deadline) = 0;
  // Waits until at least one byte is there or the deadline passes, then
  // returns what is available, at most n bytes.
  virtual IoResult Read(std::uint8_t* buf, std::size_t n, Clock::time_point deadline) = 0;
  // Drops unread input (and unsent output for PurgeAll).
  virtual void PurgeInput() = 0;
  virtual void PurgeAll() = 0;
  // errno text of the last failure, for the wire trace and standard error.
  virtual std::string LastError() const = 0;
  // Whether the open device has gone (hang-up, error): a look that never
  // waits and consumes nothing, for noticing an unplug while the line is
  // idle. False when open and well, and where a port cannot tell.
  virtual bool HungUp() { return false; }
  // The latency timer of the adapter behind the port, as read once the port
  // was configured; nullopt for every port that is no FTDI adapter.
  virtual std::optional<AdapterLatency> Latency() const { return std::nullopt; }
  // Ends a Read or Write that waits on another thread, and every later wait
  // at once, until ClearInterrupt(): a cancel must not sit out a 30 s reply
  // time-out. Any thread; never blocks. Bytes the driver takes without a
  // wait still go out.
  virtual void Interrupt() {}
  virtual void ClearInterrupt() {}
};

// The port of the platform the program was built for.
std::unique_ptr<Port> MakeSystemPort();
std::unique_ptr<Port> MakeTermiosPort();  // POSIX builds only

}  // namespace zv
