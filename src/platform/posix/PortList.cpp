// Lists serial ports the way serial tools on Linux do (sysfs tty class), plus
// the virtual ports that simulators register as symbolic links.
#include "platform/PortList.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace zv {
namespace {

namespace fs = std::filesystem;

// First line of a small sysfs attribute, without trailing white space.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.pop_back();
  }
  return line;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The /dev/serial/by-id name that leads to the device: the name a user can
// tell apart when two adapters are plugged in.
std::string ByIdName(const fs::path& byIdDir, const fs::path& device) {
  std::error_code ec;
  fs::path target = fs::weakly_canonical(device, ec);
  if (ec) return {};
  for (fs::directory_iterator it(byIdDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (fs::weakly_canonical(it->path(), ec2) == target && !ec2) return it->path().filename().string();
  }
  return {};
}

std::string Join(const std::string& a, const std::string& b, const char* sep) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + sep + b;
}

std::string LinkName(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

// The driver and bus of a device that is not USB, e.g. "驱动 serial8250
// （platform）". Newer kernels put "serial-base" port and controller devices
// between the tty and the hardware; they name no hardware, so look past them.
std::string DescribeDriver(fs::path dir) {
  for (int level = 0; level < 4 && LinkName(dir / "subsystem") == "serial-base"; ++level) dir = dir.parent_path();
  std::string driver = LinkName(dir / "driver");
  if (driver.empty()) return {};
  std::string bus = LinkName(dir / "subsystem");
  return "驱动 " + driver + (bus.empty() ? "" : "（" + bus + "）");
}

// What sysfs knows of tty NAME: for a USB adapter the ids and strings of the
// USB device it belongs to, else the driver's name.
std::string DescribeTty(const fs::path& ttyDir, const fs::path& byIdDir, const fs::path& devPath, PortInfo& info) {
  std::string text;
  std::error_code ec;
  fs::path dev = fs::canonical(ttyDir / "device", ec);
  if (!ec) {
    // The tty hangs below a USB interface; the ids are on the USB device above
    // it. A few levels suffice: a tty is never deeper below its USB device.
    fs::path dir = dev;
    for (int level = 0; level < 6 && !dir.empty(); ++level) {
      if (Exists(dir / "idVendor") && Exists(dir / "idProduct")) {
        info.usbVendor = ReadAttribute(dir / "idVendor");
        info.usbProduct = ReadAttribute(dir / "idProduct");
        text = "USB " + info.usbVendor + ":" + info.usbProduct;
        text = Join(text, ReadAttribute(dir / "manufacturer"), " ");
        text = Join(text, ReadAttribute(dir / "product"), " ");
        std::string serial = ReadAttribute(dir / "serial");
        if (!serial.empty()) text += "，序列号 " + serial;
        info.usbSerial = serial;
        break;
      }
      if (dir == dir.root_path()) break;
      dir = dir.parent_path();
    }
    if (text.empty()) text = DescribeDriver(dev);
  }
  std::string byId = ByIdName(byIdDir, devPath);
  if (!byId.empty()) text = Join(text, "设备名 " + byId, "；");
  return text;
}

// False when the folder could not be read at all.
bool ListSystemPorts(const PortRoots& roots, std::vector<PortInfo>& out) {
  std::error_code ec;
  fs::directory_iterator it(roots.sysClassTty, ec);
  if (ec) return false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path tty = it->path();
    // Only ttys backed by a device are serial ports (not tty0..63, ptmx …).
    if (!Exists(tty / "device")) continue;
    // Legacy 8250 ports exist whether or not a UART is there; type 0 means
    // none was found, so the port is dead.
    if (ReadAttribute(tty / "type") == "0") continue;
    fs::path devPath = fs::path(roots.devDir) / tty.filename();
    PortInfo info{devPath.string(), {}, {}};
    info.description = DescribeTty(tty, roots.byIdDir, devPath, info);
    out.push_back(std::move(info));
  }
  return true;
}

bool ListRegisteredPorts(const std::string& dir, std::vector<PortInfo>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code ec2;
    if (!it->is_symlink(ec2) || ec2) continue;
    // A simulator that died without cleaning up leaves a dangling link.
    if (!fs::exists(it->path(), ec2) || ec2) continue;
    fs::path target = fs::read_symlink(it->path(), ec2);
    out.push_back({it->path().string(), ec2 ? std::string() : "virtual port → " + target.string(), {}});
  }
  return true;
}

}  // namespace

std::string DefaultRegistryDir() {
  if (const char* d = std::getenv("ZV_PORT_DIR"); d && *d) return d;
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d) return std::string(d) + "/zv-ports";
  return "/tmp/zv-ports";
}

std::optional<std::vector<PortInfo>> ListPorts(const PortRoots& roots) {
  std::vector<PortInfo> ports;
  bool system = ListSystemPorts(roots, ports);
  bool registry = ListRegisteredPorts(roots.registryDir.empty() ? DefaultRegistryDir() : roots.registryDir, ports);
  if (!system && !registry) return std::nullopt;
  std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) { return a.path < b.path; });
  return ports;
}

std::string DevicePathFor(const std::string& name) {
  return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

}  // namespace zv
