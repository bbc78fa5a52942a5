// A unit is a session of its own: its link, its transfer state, its stop
// flag. The job's thread runs each transfer through the session's
// synchronous call, so no further thread is needed per slot.
#include <algorithm>

#include "platform/PortList.h"
#include "session/Session.h"
#include "station/Unit.h"

namespace zv::station {
namespace {

Outcome FromSession(zv::Outcome o) {
  switch (o) {
    case zv::Outcome::Success: return Outcome::Ok;
    case zv::Outcome::NoReply: return Outcome::NoReply;
    case zv::Outcome::PortLost: return Outcome::Lost;
    case zv::Outcome::Cancelled: return Outcome::Stopped;
    case zv::Outcome::OpenFailed: return Outcome::OpenFailed;
    case zv::Outcome::Refused:
    case zv::Outcome::Invalid:
    case zv::Outcome::Busy: return Outcome::Refused;
  }
  return Outcome::Refused;
}

class ProgressRelay final : public TransferObserver {
 public:
  explicit ProgressRelay(const ProgressFn& fn) : fn_(fn) {}
  // The last frame counts a whole 62 bytes; the bar stops at the total.
  void Progress(std::size_t sent, std::size_t total) override { fn_(std::min(sent, total), total); }
  void Ended(const TransferResult&) override {}

 private:
  const ProgressFn& fn_;
};

class SessionUnit final : public Unit {
 public:
  Outcome Connect(const std::string& path) override {
    ConnectResult r = session_.Connect(DevicePathFor(path));
    if (r.outcome != zv::Outcome::OpenFailed) return FromSession(r.outcome);
    switch (r.why) {
      case OpenError::Busy: return Outcome::OpenBusy;
      case OpenError::Permission: return Outcome::OpenPermission;
      case OpenError::NoDevice: return Outcome::OpenNoDevice;
      default: return Outcome::OpenFailed;
    }
  }

  Outcome Upgrade(std::span<const std::uint8_t> image, const ProgressFn& progress,
                  const std::atomic<bool>& stop) override {
    return Transfer(TransferKind::Firmware, image, progress, stop);
  }

  Outcome Picture(std::span<const std::uint8_t> rgb565, const ProgressFn& progress,
                  const std::atomic<bool>& stop) override {
    return Transfer(TransferKind::Picture, rgb565, progress, stop);
  }

  Outcome WriteInfo(const std::string& model, const std::string& serial) override {
    return FromSession(session_.WriteInfo(model, serial));
  }

  void Disconnect() override { session_.Disconnect(); }

 private:
  // `stop` is the slot's: the window raises it and returns at once, and
  // the session, seeing it before its next frame, tells the instrument to
  // stop from this thread.
  Outcome Transfer(TransferKind kind, std::span<const std::uint8_t> data, const ProgressFn& progress,
                   const std::atomic<bool>& stop) {
    ProgressRelay observer(progress);
    return FromSession(session_.Run(kind, data, &observer, &stop).outcome);
  }

  Session session_;
};

}  // namespace

std::unique_ptr<Unit> MakeSerialUnit() { return std::make_unique<SessionUnit>(); }

}  // namespace zv::station
