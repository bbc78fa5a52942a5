// One instrument on one slot, as the station's job drives it: blocking
// operations with values in and the session's outcomes out, run on the
// slot's own thread. Each slot has its own, so slots share nothing on the
// line.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "session/Session.h"

namespace zv::station {

// Payload bytes that went out, of the total.
using ProgressFn = std::function<void(std::size_t sent, std::size_t total)>;

class Unit {
 public:
  virtual ~Unit() = default;
  // Opens the port and greets the instrument.
  virtual ConnectResult Connect(const std::string& path) = 0;
  // The whole transfer: opening command, data frames, the end. `stop` is
  // looked at before every frame; once raised the instrument is told to stop.
  virtual TransferResult Transfer(TransferKind kind, std::span<const std::uint8_t> data, const ProgressFn& progress,
                                  const std::atomic<bool>& stop) = 0;
  // Model name and an 11-character serial number, as the operator types them.
  virtual Outcome WriteInfo(const std::string& model, const std::string& serial) = 0;
  // Releases the instrument (when the line still works) and closes the port.
  virtual void Disconnect() = 0;
};

using UnitFactory = std::function<std::unique_ptr<Unit>()>;

// Units on real serial ports (or simulators): one session each.
std::unique_ptr<Unit> MakeSerialUnit();

}  // namespace zv::station
