// One instrument on one port: its link and every operation on it. Values go
// in, outcomes come out; a session never formats text for a screen. The
// window, the command line and a station each hold their own sessions, and
// sessions share nothing, so N of them may run at once on N threads.
//
// Threads: a session's operations may be called from one controlling thread
// while its transfer worker runs (the link serialises the exchanges).
// Cancel() may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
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
  Cancelled,   // ":STOP" went out during the transfer
  Invalid,     // the value cannot go on the wire as given (e.g. a console line too long)
  Busy,        // a transfer is already running on this session
};

// What a session is made of: how to make its port, how long to wait, where
// the wire trace goes.
struct LinkSetup {
  SerialLink::PortFactory factory = &MakeSystemPort;
  LinkTimeouts timeouts{};
  TraceSink trace{};
};

struct ConnectResult {
  Outcome outcome = Outcome::OpenFailed;
  OpenError why = OpenError::None;  // for OpenFailed: what the port said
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
  Outcome outcome = Outcome::Success;  // Success, Refused, NoReply, PortLost, Cancelled, Busy
  TransferStage stage = TransferStage::Opening;
  std::size_t sent = 0;  // payload bytes sent in data frames (62 per frame)
};

// How a transfer reports; the front end chooses. Called on the thread that
// runs the transfer (the worker for Start(), the caller for Run()).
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
  // Cancels and joins a running worker.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  SerialLink& Link() { return link_; }

  // --- connect ---
  // Opens `path` (a full device path), configures 115200 8N1, purges and
  // sends the handshake. Success needs a reply line beginning with 'R';
  // any failure leaves the port closed.
  ConnectResult Connect(const std::string& path);
  // ":SYSTEM:LOCAL" (no reply awaited), then the port is closed.
  Outcome Disconnect();
  // Closes the port without a word to the instrument.
  void Close();
  bool IsOpen() const { return link_.IsOpen(); }
  // The port has gone while idle (see SerialLink::PortLost); never waits.
  bool PortLost() { return link_.PortLost(); }

  // --- the command set (values as typed, UTF-8; each is one or two test
  // commands, accepted on "Rexecu success") ---
  Outcome SendOutputState(std::string_view channel, std::string_view state);
  Outcome SendProtectionLimits(std::string_view channel, std::string_view ovp, std::string_view ocp);
  Outcome SendSourceSetpoints(std::string_view channel, std::string_view voltage, std::string_view current);
  Outcome SendProtectionSwitch(std::string_view channel, std::string_view state);
  Outcome SendConfigMode(std::string_view mode);
  Outcome SendDisplayMode(std::string_view mode);
  // The measurement line on Success; Refused for "Rexecu error" or a line
  // not beginning with 'R'.
  TextResult QueryMeasureAll(std::string_view channel);

  // One console line (at most 30 GBK bytes, else Invalid) and its reply.
  // A line not beginning with 'R' is Refused with an empty reply.
  TextResult Console(std::string_view text);

  // "WRITEINFO MODEL SERIAL ": any reply line beginning with 'R' is Success.
  Outcome WriteInfo(std::string_view model, std::string_view serial);

  // --- transfers ---
  // The opening command (":UPDATE" / ":DOWNLOADDEFAULT") with the opening
  // time-out. Success for any reply line; when it goes unanswered ":STOP"
  // is sent, since the instrument may have entered its download mode.
  Outcome OpenTransfer(TransferKind kind);
  // Starts a worker for the data phase: `data` is copied into the session,
  // the stop flag cleared, then the frames, ":END" and, for a picture,
  // ":SETFUNC 1". False when no thread could be started (":STOP" is sent)
  // or a worker is still running. `observer` must outlive the worker.
  bool Start(TransferKind kind, std::span<const std::uint8_t> data, TransferObserver& observer);
  // The whole transfer on the caller's thread: opening command, data, end.
  // The observer (optional) sees progress and, once, the end. `stop`
  // (optional) is a flag of the caller's, looked at where the session's own
  // is: when found raised, the session cancels as Cancel() does.
  TransferResult Run(TransferKind kind, std::span<const std::uint8_t> data, TransferObserver* observer = nullptr,
                     const std::atomic<bool>* stop = nullptr);
  // Raises the stop flag and sends ":STOP" (also when no transfer runs). A
  // transfer that finds the flag up before its next frame or its ":END"
  // ends Cancelled. Any thread; waits for an exchange in progress.
  void Cancel();
  // True from Start() until Join().
  bool WorkerRunning() const { return worker_.joinable(); }
  void Join();
  // The running (or last) transfer: payload bytes sent, bytes to send.
  std::size_t Sent() const { return sent_; }
  std::size_t Total() const { return total_; }
  bool StopRequested() const { return stop_; }

 private:
  Outcome Test(FrameBuffer& frame, const std::string& text);
  TransferResult DataPhase(TransferKind kind, TransferObserver* observer, const std::atomic<bool>* outside);
  bool Stopping(const std::atomic<bool>* outside);
  Outcome End(TransferKind kind);

  SerialLink link_;
  std::thread worker_;
  std::mutex endMu_;  // a cancel and a transfer's end never cross
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::atomic<std::size_t> total_{0};
  std::vector<std::uint8_t> data_;  // written before the worker starts, read by it only
};

// Outcome of one exchange as the operations judge it.
Outcome OutcomeOf(Reply r);

}  // namespace zv
