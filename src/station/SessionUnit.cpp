// A unit is a session of its own: its link, its transfer state, its stop
// flag. The job's thread runs each transfer through the session's
// synchronous call, so no further thread is needed per slot.
#include <algorithm>

#include "platform/PortList.h"
#include "station/Unit.h"

namespace zv::station {
namespace {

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
  ConnectResult Connect(const std::string& path) override { return session_.Connect(DevicePathFor(path)); }

  // `stop` is the slot's: the window raises it and returns at once; the
  // session sees it before its next frame and tells the instrument to stop
  // from this thread.
  TransferResult Transfer(TransferKind kind, std::span<const std::uint8_t> data, const ProgressFn& progress,
                          const std::atomic<bool>& stop) override {
    ProgressRelay observer(progress);
    return session_.Run(kind, data, &observer, &stop);
  }

  Outcome WriteInfo(const std::string& model, const std::string& serial) override {
    return session_.WriteInfo(model, serial);
  }

  void Disconnect() override { session_.Disconnect(); }

 private:
  Session session_;
};

}  // namespace

std::unique_ptr<Unit> MakeSerialUnit() { return std::make_unique<SessionUnit>(); }

}  // namespace zv::station
