// The serial ports this machine offers. POSIX: the system's serial devices
// and the virtual ports registered in the port registry folder. Windows: the
// COM ports of the device manager and of the serial device map.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct PortInfo {
  std::string path;         // full device path, e.g. /dev/ttyUSB0; on Windows the port name, e.g. COM3
  std::string description;  // what the system knows of the device, may be empty
  // The USB device's own serial number, empty when it has none (or is no
  // USB device): an adapter keeps it when plugged into another socket.
  std::string usbSerial = {};
  // The USB device's vendor and product ids, four lower-case hex digits
  // each ("0403", "6001"); empty for no USB device.
  std::string usbVendor = {};
  std::string usbProduct = {};
  // An FTDI adapter's latency timer in ms (also named in the description).
  std::optional<int> latencyMs = {};
};

// Where the POSIX list looks; the Windows list asks the system.
struct PortRoots {
  std::string sysClassTty;        // empty: <sysfs>/class/tty
  std::string usbSerialDir = {};  // empty: <sysfs>/bus/usb-serial/devices, where the latency timers are
  std::string registryDir;        // empty: $ZV_PORT_DIR, else $XDG_RUNTIME_DIR/zv-ports, else /tmp/zv-ports
  std::string devDir = "/dev";
  std::string byIdDir = "/dev/serial/by-id";
};

// Whether a list read afresh would show as the one on screen: the same
// paths with the same descriptions, in the same order.
inline bool SameListing(const std::vector<PortInfo>& a, const std::vector<PortInfo>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PortInfo& x, const PortInfo& y) {
    return x.path == y.path && x.description == y.description;
  });
}

std::string DefaultRegistryDir();
// POSIX: the root of sysfs, $ZV_SYSFS_ROOT (a fake tree for tests), else /sys.
std::string SysfsRoot();

// Sorted as text by path. nullopt when neither the tty class folder nor the
// registry folder could be read.
std::optional<std::vector<PortInfo>> ListPorts(const PortRoots& roots = {});

// What opens a port: a typed name without '/' means /dev/NAME; on Windows a
// name means the device \\.\NAME (the form COM10 and above need).
std::string DevicePathFor(const std::string& name);
// The order of port names for a list: runs of digits by their value, the
// rest as text (COM1, COM5, COM12; ttyUSB2 before ttyUSB10).
bool PortNameLess(std::string_view a, std::string_view b);
// How a port is named in the log, the output and the record, whichever way
// it was typed: on POSIX its device path (as DevicePathFor), on Windows its
// name as the system lists it (COM3 for com3 or \\.\COM3), so that a
// station's rows and a verb's rows of one port are found by one name.
std::string PortName(const std::string& typed);

}  // namespace zv
