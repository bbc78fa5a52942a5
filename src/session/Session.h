// One instrument on one port: its link and every operation on it. Values go
// in, outcomes come out; a session never formats text for a screen. The
// window, the command line and a station each hold their own sessions, and
// sessions share nothing, so N of them may run at once on N threads.
//
// Threads: a session's operations run on one thread at a time (the link
// serialises the exchanges should two meet). Cancel() may be called from any
// thread and never waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/Frames.h"
#include "link/Link.h"

namespace zv {

enum class Outcome {
  Success,
  OpenFailed,  // the port could not be opened or configured (see ConnectResult::why)
  Refused,     // the instrument answered, but not with what the operation needs
  NoReply,     // no reply line within the time-out
  PortLost,    // the port is gone (adapter pulled, hang-up) or not open
  Cancelled,   // stopped by a cancel: for a transfer, ":STOP" went out
  Invalid,     // the value cannot go on the wire as given (e.g. a console line too long)
};

// What a session is made of: how to make its port, how long to wait, where
// the wire trace goes.
struct LinkSetup {
  PortLink::PortFactory factory = &MakeSystemPort;
  LinkTimeouts timeouts{};
  TraceSink trace{};
  WarningSink warn{};  // the line's problems (a short write); empty: not told
};

struct ConnectResult {
  Outcome outcome = Outcome::OpenFailed;
  OpenError why = OpenError::None;             // for OpenFailed: what the port said
  std::optional<AdapterLatency> latency = {};  // for Success: an FTDI adapter's timer
};

// A reply line shown to the operator (UTF-8).
struct TextResult {
  Outcome outcome = Outcome::NoReply;
  std::string reply;
};

enum class TransferKind {
  Picture,   // ":DOWNLOADDEFAULT", 192000 bytes of RGB565, ":END", then ":SETFUNC 1"
  Firmware,  // ":UPDATE", the image, ":END"
};

// Where a transfer ended.
enum class TransferStage { Opening, Data, End };

struct TransferResult {
  Outcome outcome = Outcome::Success;  // Success, Refused, NoReply, PortLost, Cancelled
  TransferStage stage = TransferStage::Opening;
  std::size_t sent = 0;  // payload bytes sent in data frames (62 per frame)
};

// How a transfer reports; the front end chooses. Called on the thread that
// runs the transfer.
class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  // After each accepted data frame. `sent` counts 62 bytes a frame, so the
  // last frame may take it past `total`.
  virtual void Progress(std::size_t sent, std::size_t total) = 0;
  // Exactly once per data phase, as its last act.
  virtual void Ended(const TransferResult& result) = 0;
};

class Session {
 public:
  explicit Session(LinkSetup setup = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  PortLink& Link() { return link_; }

  // --- connect ---
  // Opens `path` (a full device path), configures 115200 8N1, purges and
  // sends the handshake. Success needs a reply line beginning with 'R';
  // any failure leaves the port closed.
  ConnectResult Connect(const std::string& path);
  // ":SYSTEM:LOCAL" (no reply awaited), then the port is closed. It goes
  // out after a cancel too: a stopped unit is not left in remote mode.
  // Success only when the frame went out.
  Outcome Disconnect();
  // Closes the port without a word to the instrument.
  void Close();
  bool IsOpen() const { return link_.IsOpen(); }
  // The port has gone while idle (see PortLink::PortLost); never waits.
  bool PortLost() { return link_.PortLost(); }

  // --- the command set (values as typed, UTF-8; each is one or two test
  // commands, accepted on "Rexecu success") ---
  Outcome SendOutputState(std::string_view channel, std::string_view state);
  Outcome SendProtectionLimits(std::string_view channel, std::string_view ovp, std::string_view ocp);
  Outcome SendSourceSetpoints(std::string_view channel, std::string_view voltage, std::string_view current);
  Outcome SendProtectionSwitch(std::string_view channel, std::string_view state);
  Outcome SendConfigMode(std::string_view mode);
  Outcome SendDisplayMode(std::string_view mode);
  // ":OUTPut:STATe CHn,OFF" as a test's last word: after a cancel it goes
  // out all the same (its reply is then left owed, not awaited), so that a
  // stopped test leaves no output on. Success when it was accepted, or sent
  // after a cancel.
  Outcome SwitchOutputOff(std::string_view channel);
  // The measurement line on Success; Refused for "Rexecu error" or a line
  // not beginning with 'R'.
  TextResult QueryMeasureAll(std::string_view channel);

  // One console line and its reply; a line CheckConsoleLine refuses is
  // Invalid, and nothing is sent. "Rexecu error" is Refused with its text;
  // a line not beginning with 'R' is Refused with an empty reply.
  TextResult Console(std::string_view text);

  // "WRITEINFO MODEL SERIAL ": a reply line beginning with 'R' is Success,
  // but "Rexecu error", which is the instrument saying no (*declined set:
  // the number is not in the unit; any other failure leaves that unsure).
  Outcome WriteInfo(std::string_view model, std::string_view serial, bool* declined = nullptr);

  // --- transfers ---
  // The opening command (":UPDATE" / ":DOWNLOADDEFAULT") with the opening
  // time-out. Success for a reply line other than "Rexecu error"; when it
  // goes unanswered, is interrupted or is answered by a line not beginning
  // with 'R', ":STOP" is sent, since the instrument may have entered its
  // download mode.
  Outcome OpenTransfer(TransferKind kind);
  // The whole transfer on the caller's thread: opening command, the data
  // frames, ":END" and, for a picture, ":SETFUNC 1". Every failure that may
  // leave the instrument's download open (a data frame or ":END" refused
  // or unanswered) is followed by ":STOP" while the port is there. `data`
  // stays the caller's until it returns. The observer (optional) sees progress and,
  // once, the end. `stop` (optional) is a flag of the caller's, looked at
  // before every exchange; raised, or Cancel() called, the transfer ends
  // Cancelled and ":STOP" goes out if the instrument may be in its download
  // mode. A cancel from before the call is kept.
  TransferResult Run(TransferKind kind, std::span<const std::uint8_t> data, TransferObserver* observer = nullptr,
                     const std::atomic<bool>* stop = nullptr);
  // Stops what runs on the line: the exchange in progress ends at once,
  // even in the middle of a 30 s wait, and nothing but a stopped job's last
  // words (":STOP", the release) is written after it until Resume(). Any
  // thread; never waits.
  void Cancel();
  void Resume();
  // ":STOP" for a transfer of the instrument's that this session does not
  // run (its reply is not awaited).
  void SendStop();
  bool StopRequested() const { return link_.Interrupted(); }
  // The running (or last) transfer: payload bytes sent, bytes to send.
  std::size_t Sent() const { return sent_; }
  std::size_t Total() const { return total_; }

 private:
  Outcome Test(FrameBuffer& frame, const std::string& text);
  bool Stopping(const std::atomic<bool>* outside);
  Outcome End(TransferKind kind);

  PortLink link_;
  std::atomic<std::size_t> sent_{0};
  std::atomic<std::size_t> total_{0};
};

// Outcome of one exchange as the operations judge it.
Outcome OutcomeOf(Reply r);

}  // namespace zv
