// One instrument on one slot, as the station's job drives it: a few
// blocking operations with values in and outcomes out, run on the slot's
// own thread. Each slot has its own, so slots share nothing on the line.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace zv::station {

enum class Outcome {
  Ok,
  OpenBusy,        // the port is held by another program
  OpenPermission,  // no access rights
  OpenNoDevice,    // no such port
  OpenFailed,      // opened, but not usable as a serial line
  Refused,         // a reply that does not begin with 'R'
  NoReply,         // no reply within the time-out
  Lost,            // the port went away
  Stopped,         // the transfer was cancelled
};

// Payload bytes that went out, of the total.
using ProgressFn = std::function<void(std::size_t sent, std::size_t total)>;

class Unit {
 public:
  virtual ~Unit() = default;
  // Opens the port and greets the instrument.
  virtual Outcome Connect(const std::string& path) = 0;
  // The whole transfer: opening command, data frames, the end. `stop` is
  // looked at before every frame; once raised the instrument is told to stop.
  virtual Outcome Upgrade(std::span<const std::uint8_t> image, const ProgressFn& progress,
                          const std::atomic<bool>& stop) = 0;
  virtual Outcome Picture(std::span<const std::uint8_t> rgb565, const ProgressFn& progress,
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
