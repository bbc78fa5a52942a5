// The serial link to one instrument: a value its session owns. The UI
// thread and a download worker may share it; an exchange (a command and its
// reply line) holds the link's lock from the write to the end of the reply,
// so two threads never interleave bytes on the line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/Port.h"

namespace zv {

// Every wait of the link, as a value so that tests can shorten them.
struct LinkTimeouts {
  // One command and its reply line.
  std::chrono::milliseconds reply{5000};
  // The opening command of a transfer: the instrument may erase flash first.
  std::chrono::milliseconds opening{30000};
  // The reply to a frame whose answer nobody awaits (":STOP", ":SETFUNC 1"),
  // read and dropped before the next write. An instrument that never sends
  // it costs this once.
  std::chrono::milliseconds owed{1000};
};

enum class Reply {
  Ok,           // a line beginning with 'R', LF received
  NotR,         // first byte not 'R'; the line was consumed
  Timeout,      // no complete line within the time-out
  Lost,         // the port is gone or not open
  Interrupted,  // Interrupt() stopped it; nothing more was written after it
};

// Which of the time-outs an exchange waits.
enum class Wait { Reply, Opening };

// Direction of a traced frame: 'W' written, 'R' read.
using TraceSink = std::function<void(char direction, std::span<const std::uint8_t> bytes)>;
// A problem of the line worth a word to whoever watches it (a short write);
// the front end decides where it goes. Called on the exchanging thread.
using WarningSink = std::function<void(const std::string& text)>;

// Whether a frame may go out after Interrupt(): the last words of a stopped
// job (":STOP" to a transfer that was open, the release) must.
enum class Urgency { Normal, EvenIfInterrupted };

class PortLink {
 public:
  using PortFactory = std::function<std::unique_ptr<Port>()>;

  // `factory` makes the port at each Open(); `trace` (may be empty) sees
  // every frame written and every reply line read, from any thread.
  explicit PortLink(PortFactory factory = &MakeSystemPort, LinkTimeouts timeouts = {}, TraceSink trace = {},
                    WarningSink warn = {});
  ~PortLink();
  PortLink(const PortLink&) = delete;
  PortLink& operator=(const PortLink&) = delete;

  const LinkTimeouts& Timeouts() const { return timeouts_; }

  OpenError Open(const std::string& path);
  bool Configure(std::uint32_t baud);
  bool IsOpen() const;
  // True when the open port has gone (an adapter pulled while idle). Never
  // waits: while an exchange holds the port it answers false, and the
  // exchange finds out itself.
  bool PortLost();
  void Close();
  void Purge();
  std::string LastError() const;
  // The open port's adapter latency timer (see Port::Latency).
  std::optional<AdapterLatency> Latency() const;

  // Writes one whole frame and reads one reply line into reply[0, size),
  // NUL-terminated. An owed reply is read and dropped first, then stale
  // input is discarded. The buffer is cleared before the read, so a failed
  // reply leaves 0 as its first byte.
  Reply Exchange(std::span<const std::uint8_t> frame, char* reply, std::size_t size, Wait wait = Wait::Reply);
  // Writes a frame whose reply nobody awaits. With `owesReply` the
  // instrument answers it all the same: that line is dropped before the
  // next write instead of being taken for the next command's reply.
  Reply Send(std::span<const std::uint8_t> frame, bool owesReply = false, Urgency urgency = Urgency::Normal);

  // Any thread, never waits for the lock: the exchange in progress ends
  // Interrupted at once (its wait is woken), and every later one ends so
  // before writing, until Resume().
  void Interrupt();
  void Resume();
  bool Interrupted() const { return interrupted_; }

 private:
  Reply WriteCommand(std::span<const std::uint8_t> frame, Clock::time_point deadline);
  Reply ReadResponse(char* reply, std::size_t size, Clock::time_point deadline);
  void BeforeWrite();
  // Swaps the open port (or none in); the caller holds mu_.
  void ResetPort(std::unique_ptr<Port> port);

  const LinkTimeouts timeouts_;
  const PortFactory factory_;
  const TraceSink trace_;
  const WarningSink warn_;
  mutable std::mutex mu_;
  std::atomic<bool> interrupted_{false};
  // The open port as Interrupt() reaches it without the exchange's lock;
  // set and cleared under both locks.
  std::mutex wakeMu_;
  Port* wakePort_ = nullptr;
  std::unique_ptr<Port> port_;
  bool owed_ = false;  // a reply is owed for the last frame written
};

// Judges of reply lines.
bool BeginsWithR(const char* reply);
bool IsSuccessReply(const char* reply);  // "Rexecu success" prefix
bool IsErrorReply(const char* reply);    // "Rexecu error" prefix

}  // namespace zv
