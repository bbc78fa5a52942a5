#include "link/Link.h"

#include <cstring>

#include "link/Frames.h"

namespace zv {

PortLink::PortLink(PortFactory factory, LinkTimeouts timeouts, TraceSink trace, WarningSink warn)
    : timeouts_(timeouts), factory_(std::move(factory)), trace_(std::move(trace)), warn_(std::move(warn)) {}
PortLink::~PortLink() { Close(); }

OpenError PortLink::Open(const std::string& path) {
  std::lock_guard lock(mu_);
  ResetPort(nullptr);
  std::unique_ptr<Port> port = factory_();
  owed_ = false;
  OpenError e = port->Open(path);
  if (e == OpenError::None) ResetPort(std::move(port));
  return e;
}

void PortLink::ResetPort(std::unique_ptr<Port> port) {
  std::lock_guard wake(wakeMu_);
  if (port_) port_->Close();
  port_ = std::move(port);
  wakePort_ = port_.get();
  if (wakePort_ && interrupted_) wakePort_->Interrupt();
}

void PortLink::Interrupt() {
  interrupted_ = true;
  std::lock_guard wake(wakeMu_);
  if (wakePort_) wakePort_->Interrupt();
}

void PortLink::Resume() {
  std::lock_guard wake(wakeMu_);
  interrupted_ = false;
  if (wakePort_) wakePort_->ClearInterrupt();
}

bool PortLink::Configure(std::uint32_t baud) {
  std::lock_guard lock(mu_);
  return port_ && port_->Configure(baud);
}

bool PortLink::IsOpen() const {
  std::lock_guard lock(mu_);
  return port_ && port_->IsOpen();
}

bool PortLink::PortLost() {
  std::unique_lock lock(mu_, std::try_to_lock);
  return lock.owns_lock() && port_ && port_->IsOpen() && port_->HungUp();
}

void PortLink::Close() {
  std::lock_guard lock(mu_);
  ResetPort(nullptr);
  owed_ = false;
}

void PortLink::Purge() {
  std::lock_guard lock(mu_);
  if (port_) port_->PurgeAll();
}

std::optional<AdapterLatency> PortLink::Latency() const {
  std::lock_guard lock(mu_);
  return port_ ? port_->Latency() : std::nullopt;
}

std::string PortLink::LastError() const {
  std::lock_guard lock(mu_);
  return port_ ? port_->LastError() : std::string("port not open");
}

void PortLink::BeforeWrite() {
  // The answer to ":STOP" or ":SETFUNC 1" may still be on its way: the
  // purge below only drops what has already arrived, so it is waited for
  // (briefly) and dropped first.
  if (owed_ && !interrupted_) {
    char dropped[64];
    ReadResponse(dropped, sizeof dropped, Clock::now() + timeouts_.owed);
  }
  owed_ = false;
  // A late reply or an unread answer must not be taken for the reply of
  // the next command.
  port_->PurgeInput();
}

Reply PortLink::WriteCommand(std::span<const std::uint8_t> frame, Clock::time_point deadline) {
  if (trace_) trace_('W', frame);
  IoResult r = port_->Write(frame.data(), frame.size(), deadline);
  if (r.count != frame.size()) {
    // The text up to its first NUL, as the warning always measured it.
    std::size_t textLen = strnlen(reinterpret_cast<const char*>(frame.data()), frame.size());
    if (warn_)
      warn_("WARNING: WriteFile() error.. Bytes Sent: " + std::to_string(r.count) +
            "; Message Length: " + std::to_string(textLen));
  }
  if (r.status == IoStatus::Lost) return Reply::Lost;
  if (r.status == IoStatus::Interrupted) return Reply::Interrupted;
  if (r.status == IoStatus::Timeout) return Reply::Timeout;
  return Reply::Ok;
}

Reply PortLink::ReadResponse(char* reply, std::size_t size, Clock::time_point deadline) {
  // One line, framed by its LF. It is consumed whole however long it is;
  // only size-1 bytes are stored, then a NUL. A line whose first byte is
  // not 'R' is consumed too and leaves the buffer cleared.
  std::memset(reply, 0, size);
  std::size_t stored = 0;
  bool first = true, rejected = false;
  std::uint8_t chunk[256];
  std::string traced;
  for (;;) {
    IoResult r = port_->Read(chunk, sizeof chunk, deadline);
    if (r.status != IoStatus::Ok) {
      if (trace_ && !traced.empty()) trace_('R', {reinterpret_cast<const std::uint8_t*>(traced.data()), traced.size()});
      if (!rejected) std::memset(reply, 0, size);
      if (r.status == IoStatus::Interrupted) return Reply::Interrupted;
      return r.status == IoStatus::Lost ? Reply::Lost : Reply::Timeout;
    }
    for (std::size_t i = 0; i < r.count; ++i) {
      std::uint8_t b = chunk[i];
      if (trace_) traced.push_back(static_cast<char>(b));
      if (first) {
        first = false;
        rejected = b != 'R';
      }
      if (!rejected && stored + 1 < size) reply[stored++] = static_cast<char>(b);
      if (b == kLF) {
        // Anything after the LF is stale; the next command discards it.
        if (trace_) trace_('R', {reinterpret_cast<const std::uint8_t*>(traced.data()), traced.size()});
        if (rejected) {
          std::memset(reply, 0, size);
          return Reply::NotR;
        }
        return Reply::Ok;
      }
    }
  }
}

Reply PortLink::Exchange(std::span<const std::uint8_t> frame, char* reply, std::size_t size, Wait wait) {
  std::lock_guard lock(mu_);
  std::memset(reply, 0, size);
  if (!port_ || !port_->IsOpen()) return Reply::Lost;
  if (interrupted_) return Reply::Interrupted;
  BeforeWrite();
  Clock::time_point deadline = Clock::now() + (wait == Wait::Opening ? timeouts_.opening : timeouts_.reply);
  Reply w = WriteCommand(frame, deadline);
  if (w != Reply::Ok) return w;
  return ReadResponse(reply, size, deadline);
}

Reply PortLink::Send(std::span<const std::uint8_t> frame, bool owesReply, Urgency urgency) {
  std::lock_guard lock(mu_);
  if (!port_ || !port_->IsOpen()) return Reply::Lost;
  if (interrupted_ && urgency == Urgency::Normal) return Reply::Interrupted;
  BeforeWrite();
  Reply w = WriteCommand(frame, Clock::now() + timeouts_.reply);
  owed_ = owesReply && w == Reply::Ok;
  return w;
}

bool BeginsWithR(const char* reply) { return reply[0] == 'R'; }
bool IsSuccessReply(const char* reply) { return std::strncmp(reply, "Rexecu success", 14) == 0; }
bool IsErrorReply(const char* reply) { return std::strncmp(reply, "Rexecu error", 12) == 0; }

}  // namespace zv
