// The latency timer of FTDI USB serial adapters (USB vendor 0403). A 4-byte
// reply never fills the chip's buffer, so it waits out the whole timer: a
// stop-and-wait upgrade pays the timer once a frame. Linux keeps it in the
// usb-serial device's sysfs folder (latency_timer), Windows in the device's
// hardware key (LatencyTimer, taken when the adapter is plugged in).
#pragma once

#include <optional>
#include <string>

#include "platform/Port.h"
#include "platform/PortList.h"

namespace zv {

inline constexpr const char* kFtdiVendor = "0403";

// What the chip accepts.
inline constexpr int kLatencyMinMs = 1;
inline constexpr int kLatencyMaxMs = 255;

// `path`: a device path as opened (a link to the device is followed), or on
// Windows a port name. nullopt for a port that is no FTDI adapter or whose
// timer cannot be read.
std::optional<AdapterLatency> ReadLatencyTimer(const std::string& path, const PortRoots& roots = {});

enum class LatencyWrite {
  Written,
  NotAdapter,  // no FTDI adapter behind the port (or no timer to write)
  NoRights,    // the file or key may not be written by this user
  Failed,      // any other refusal; `detail` says which
};

struct LatencyWriteResult {
  LatencyWrite status = LatencyWrite::Failed;
  std::string where;        // the sysfs file or the device's key
  std::string detail;       // the system's words on failure
  bool replug = false;      // takes effect when the adapter is plugged in again
  bool needsAdmin = false;  // the rights it takes are an administrator's
};

// Writes `ms` (kLatencyMinMs..kLatencyMaxMs, checked by the caller).
LatencyWriteResult WriteLatencyTimer(const std::string& path, int ms, const PortRoots& roots = {});

}  // namespace zv
