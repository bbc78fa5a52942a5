#include "session/Session.h"

#include <system_error>

#include "link/Commands.h"
#include "platform/Gbk.h"
#include "session/ConsoleLine.h"

namespace zv {

namespace {

constexpr std::uint32_t kBaudRate = 115200;
constexpr std::size_t kReplySize = 64;

struct KindRow {
  TransferKind kind;
  FrameKind opening;
  bool setFunc;  // the picture becomes the boot screen after an accepted end
};
constexpr KindRow kKinds[] = {
    {TransferKind::Picture, FrameKind::DownloadDefault, true},
    {TransferKind::Firmware, FrameKind::Update, false},
};

const KindRow& RowOf(TransferKind kind) {
  for (const KindRow& k : kKinds)
    if (k.kind == kind) return k;
  return kKinds[0];
}

}  // namespace

Outcome OutcomeOf(Reply r) {
  switch (r) {
    case Reply::Ok: return Outcome::Success;
    case Reply::NotR: return Outcome::Refused;
    case Reply::Timeout: return Outcome::NoReply;
    case Reply::Lost: return Outcome::PortLost;
    case Reply::Interrupted: return Outcome::Cancelled;
  }
  return Outcome::PortLost;
}

Session::Session(LinkSetup setup)
    : link_(std::move(setup.factory), setup.timeouts, std::move(setup.trace), std::move(setup.warn)) {}

Session::~Session() = default;

ConnectResult Session::Connect(const std::string& path) {
  OpenError why = link_.Open(path);
  if (why != OpenError::None) return {Outcome::OpenFailed, why};
  if (!link_.Configure(kBaudRate)) {
    link_.Close();
    return {Outcome::OpenFailed, OpenError::Other};
  }
  link_.Purge();
  char reply[kReplySize];
  Reply r = link_.Exchange(BuildFrame(FrameKind::Connect), reply, sizeof reply);
  if (BeginsWithR(reply)) return {Outcome::Success, OpenError::None, link_.Latency()};
  link_.Close();
  return {OutcomeOf(r), OpenError::None};
}

Outcome Session::Disconnect() {
  Outcome o = OutcomeOf(link_.Send(BuildFrame(FrameKind::Disconnect), false, Urgency::EvenIfInterrupted));
  link_.Close();
  return o;
}

void Session::Close() { link_.Close(); }

// Every test command shares one shape: a frame out, one reply line back,
// accepted only on the success prefix. The caller's buffer is reused so a
// pair's second command goes out over the first one's bytes, as the
// instrument has always received it.
Outcome Session::Test(FrameBuffer& frame, const std::string& text) {
  char reply[kReplySize];
  frame.Format(text);
  Reply r = link_.Exchange(frame.Bytes(), reply, sizeof reply);
  if (IsSuccessReply(reply)) return Outcome::Success;
  return r == Reply::Ok ? Outcome::Refused : OutcomeOf(r);
}

Outcome Session::SendOutputState(std::string_view channel, std::string_view state) {
  FrameBuffer frame(FrameKind::TestCommand);
  return Test(frame, cmd::OutputState(channel, state));
}

Outcome Session::SwitchOutputOff(std::string_view channel) {
  Outcome o = link_.Interrupted() ? Outcome::Cancelled : SendOutputState(channel, "OFF");
  if (o != Outcome::Cancelled) return o;
  FrameBuffer frame(FrameKind::TestCommand);
  frame.Format(cmd::OutputState(channel, "OFF"));
  return OutcomeOf(link_.Send(frame.Bytes(), true, Urgency::EvenIfInterrupted));
}

Outcome Session::SendProtectionLimits(std::string_view channel, std::string_view ovp, std::string_view ocp) {
  FrameBuffer frame(FrameKind::TestCommand);
  Outcome o = Test(frame, cmd::ProtectionVoltage(channel, Utf8ToGbk(ovp)));
  if (o != Outcome::Success) return o;
  return Test(frame, cmd::ProtectionCurrent(channel, Utf8ToGbk(ocp)));
}

Outcome Session::SendSourceSetpoints(std::string_view channel, std::string_view voltage, std::string_view current) {
  FrameBuffer frame(FrameKind::TestCommand);
  Outcome o = Test(frame, cmd::SourceVoltage(channel, Utf8ToGbk(voltage)));
  if (o != Outcome::Success) return o;
  return Test(frame, cmd::SourceCurrent(channel, Utf8ToGbk(current)));
}

Outcome Session::SendProtectionSwitch(std::string_view channel, std::string_view state) {
  FrameBuffer frame(FrameKind::TestCommand);
  return Test(frame, cmd::ProtectionState(channel, state));
}

Outcome Session::SendConfigMode(std::string_view mode) {
  FrameBuffer frame(FrameKind::TestCommand);
  return Test(frame, cmd::ConfigMode(mode));
}

Outcome Session::SendDisplayMode(std::string_view mode) {
  FrameBuffer frame(FrameKind::TestCommand);
  return Test(frame, cmd::DisplayMode(mode));
}

TextResult Session::QueryMeasureAll(std::string_view channel) {
  FrameBuffer frame(FrameKind::TestCommand);
  frame.Format(cmd::MeasureAll(channel));
  char reply[kReplySize];
  // Only a reply line is a measurement: silence, a lost port or a line not
  // beginning with 'R' is a failed readback, not an empty measurement.
  Reply r = link_.Exchange(frame.Bytes(), reply, sizeof reply);
  if (r != Reply::Ok) return {OutcomeOf(r), {}};
  if (IsErrorReply(reply)) return {Outcome::Refused, {}};
  return {Outcome::Success, GbkToUtf8(reply)};
}

TextResult Session::Console(std::string_view text) {
  // Only one whole command goes out, exactly as typed (CheckConsoleLine).
  const ConsoleLine line = CheckConsoleLine(text);
  if (!line.Ok()) return {Outcome::Invalid, {}};
  FrameBuffer frame(FrameKind::Console);
  frame.Format(line.wire);
  char reply[kReplySize];
  Reply r = link_.Exchange(frame.Bytes(), reply, sizeof reply);
  // A line not beginning with 'R' leaves the buffer empty.
  if (r == Reply::Ok && IsErrorReply(reply)) return {Outcome::Refused, GbkToUtf8(reply)};
  if (r == Reply::Ok || r == Reply::NotR) return {OutcomeOf(r), GbkToUtf8(reply)};
  return {OutcomeOf(r), {}};
}

Outcome Session::WriteInfo(std::string_view model, std::string_view serial, bool* declined) {
  std::string text = "WRITEINFO " + Utf8ToGbk(model) + " " + Utf8ToGbk(serial) + " ";
  char reply[kReplySize];
  Reply r = link_.Exchange(BuildFrame(FrameKind::WriteInfo, text), reply, sizeof reply);
  if (declined) *declined = r == Reply::Ok && IsErrorReply(reply);
  if (r == Reply::Ok && IsErrorReply(reply)) return Outcome::Refused;
  return OutcomeOf(r);
}

void Session::SendStop() { link_.Send(BuildFrame(FrameKind::Stop), true, Urgency::EvenIfInterrupted); }

Outcome Session::OpenTransfer(TransferKind kind) {
  char reply[kReplySize];
  Reply r = link_.Exchange(BuildFrame(RowOf(kind).opening), reply, sizeof reply, Wait::Opening);
  // Silence, a stop during the wait and a garbled answer leave it unknown
  // whether the instrument entered its download mode: ":STOP" takes it out
  // again (it takes one in any state). "Rexecu error" is a plain refusal.
  if (r == Reply::Timeout || r == Reply::Interrupted || r == Reply::NotR) SendStop();
  // A refusal of either kind: not a single data frame follows it.
  if (r == Reply::Ok && IsErrorReply(reply)) return Outcome::Refused;
  return OutcomeOf(r);
}

TransferResult Session::Run(TransferKind kind, std::span<const std::uint8_t> data, TransferObserver* observer,
                            const std::atomic<bool>* stop) {
  sent_ = 0;
  total_ = data.size();
  TransferResult result{Outcome::Success, TransferStage::Opening, 0};
  auto finish = [&](Outcome o, TransferStage stage) {
    result.outcome = o;
    result.stage = stage;
    result.sent = sent_;
    if (observer) observer->Ended(result);
    return result;
  };
  if (Stopping(stop)) return finish(Outcome::Cancelled, TransferStage::Opening);
  if (Outcome opened = OpenTransfer(kind); opened != Outcome::Success) return finish(opened, TransferStage::Opening);

  // Stop-and-wait: one data frame, its reply, the next frame. The stop is
  // looked at before each frame and before ":END", and a cancel ends the
  // wait for a reply, so a transfer the instrument was told to stop is
  // never ended as if complete.
  while (sent_ < data.size()) {
    if (Stopping(stop)) {
      SendStop();
      return finish(Outcome::Cancelled, TransferStage::Data);
    }
    auto frame = BuildDataFrame(data, sent_);
    char reply[kReplySize];
    Reply r = link_.Exchange(frame, reply, sizeof reply);
    sent_ += kDataPayload;
    if (r != Reply::Ok || IsErrorReply(reply)) {
      // An incomplete transfer is never reported as done; the instrument
      // is taken out of its download mode when it can still be reached.
      if (r != Reply::Lost) SendStop();
      return finish(r == Reply::Ok ? Outcome::Refused : OutcomeOf(r), TransferStage::Data);
    }
    if (observer) observer->Progress(sent_, data.size());
  }
  if (Stopping(stop)) {
    SendStop();
    return finish(Outcome::Cancelled, TransferStage::Data);
  }
  Outcome ended = End(kind);
  if (ended == Outcome::Cancelled) {
    SendStop();
    return finish(ended, TransferStage::Data);
  }
  // An ":END" refused or unanswered leaves the instrument's download in an
  // unknown state: it is stopped as a cancelled one is, and the outcome
  // stays the failure it was.
  if (ended == Outcome::Refused || ended == Outcome::NoReply) SendStop();
  return finish(ended, TransferStage::End);
}

void Session::Cancel() { link_.Interrupt(); }

void Session::Resume() { link_.Resume(); }

bool Session::Stopping(const std::atomic<bool>* outside) {
  if (outside && *outside && !link_.Interrupted()) link_.Interrupt();
  return link_.Interrupted();
}

Outcome Session::End(TransferKind kind) {
  char reply[kReplySize];
  Reply r = link_.Exchange(BuildFrame(FrameKind::End), reply, sizeof reply);
  if (r != Reply::Ok) return OutcomeOf(r);
  if (IsErrorReply(reply)) return Outcome::Refused;
  // The instrument answers ":SETFUNC 1", but nobody waits for it here.
  if (RowOf(kind).setFunc) link_.Send(BuildFrame(FrameKind::SetFunc), true);
  return Outcome::Success;
}

}  // namespace zv
