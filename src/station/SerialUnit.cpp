// A unit on a session of its own.
#include <algorithm>

#include "platform/PortList.h"
#include "session/Session.h"
#include "station/Unit.h"

namespace zv::station {
namespace {

// Folds the session's outcomes into the station's smaller set. Invalid joins Refused, because in
// both cases the value was not accepted. There is no default label, so a compiler can warn when a
// new outcome is left out.
Outcome FromSession(zv::Outcome o) {
  switch (o) {
    case zv::Outcome::Success: return Outcome::Ok;
    case zv::Outcome::Refused:
    case zv::Outcome::Invalid: return Outcome::Refused;
    case zv::Outcome::NoReply: return Outcome::NoReply;
    case zv::Outcome::PortLost: return Outcome::Lost;
    case zv::Outcome::Cancelled: return Outcome::Stopped;
    case zv::Outcome::OpenFailed:
    case zv::Outcome::Busy: return Outcome::OpenFailed;
  }
  return Outcome::Lost;
}

// OpenError::Other, which Connect() gives when the port opens but cannot be configured, lands in
// the default.
Outcome FromOpenError(OpenError e) {
  switch (e) {
    case OpenError::Busy: return Outcome::OpenBusy;
    case OpenError::Permission: return Outcome::OpenPermission;
    case OpenError::NoDevice: return Outcome::OpenNoDevice;
    default: return Outcome::OpenFailed;
  }
}

// The slot's progress callback, with the count kept within the image.
class ProgressBridge final : public TransferObserver {
 public:
  // Keeps a reference, so the callback must outlive the bridge. Transfer() ensures this, as Run()
  // returns before either goes away.
  explicit ProgressBridge(const ProgressFn& fn) : fn_(fn) {}
  // With 100 bytes to send, the second 62-byte frame brings sent to 124, and the slot is told 100
  // of 100.
  void Progress(std::size_t sent, std::size_t total) override { fn_(std::min(sent, total), total); }
  // Nothing to pass on: Run() returns the same result to Transfer().
  void Ended(const TransferResult&) override {}

 private:
  const ProgressFn& fn_;
};

class SerialUnit final : public Unit {
 public:
  Outcome Connect(const std::string& path) override {
    ConnectResult r = session_.Connect(DevicePathFor(path));
    // Remembered for Disconnect(), which may address the instrument only after a successful
    // handshake.
    connected_ = r.outcome == zv::Outcome::Success;
    // The reason is filled in for OpenFailed alone, so other failures go through FromSession().
    if (r.outcome == zv::Outcome::OpenFailed) return FromOpenError(r.why);
    return FromSession(r.outcome);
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

  void Disconnect() override {
    // After a handshake the instrument is released from remote mode before the port closes, even
    // if the job was cancelled. Otherwise the port is closed without sending anything.
    if (connected_) session_.Disconnect();
    else session_.Close();
    connected_ = false;
  }

 private:
  Outcome Transfer(TransferKind kind, std::span<const std::uint8_t> data, const ProgressFn& progress,
                   const std::atomic<bool>& stop) {
    ProgressBridge bridge(progress);
    return FromSession(session_.Run(kind, data, &bridge, &stop).outcome);
  }

  Session session_;
  bool connected_ = false;
};

}  // namespace

std::unique_ptr<Unit> MakeSerialUnit() { return std::make_unique<SerialUnit>(); }

}  // namespace zv::station
