// Lists serial ports the way serial tools on Linux do (sysfs tty class), plus
// the virtual ports that simulators register as symbolic links.
#include "platform/PortList.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/LatencyTimer.h"
#include "platform/posix/PortRegistry.h"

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

// The USB device a sysfs device folder belongs to: a tty hangs below a USB
// interface, and the ids are on the USB device above it. A few levels
// suffice: a tty is never deeper below its USB device. Empty for no USB device.
fs::path UsbDeviceAbove(fs::path dir) {
  for (int level = 0; level < 6 && !dir.empty(); ++level) {
    if (Exists(dir / "idVendor") && Exists(dir / "idProduct")) return dir;
    if (dir == dir.root_path()) break;
    dir = dir.parent_path();
  }
  return {};
}

std::string UsbSerialDir(const PortRoots& roots) {
  return roots.usbSerialDir.empty() ? SysfsRoot() + "/bus/usb-serial/devices" : roots.usbSerialDir;
}

// The latency timer file of tty NAME when an FTDI adapter is behind it; the
// usb-serial folder only has the file for drivers that keep a timer.
struct TimerFile {
  fs::path file;
  std::string vendor, product;
};
std::optional<TimerFile> TimerFileOf(const std::string& tty, const PortRoots& roots) {
  if (tty.empty() || tty == "." || tty == "..") return std::nullopt;
  std::error_code ec;
  const fs::path dir = fs::canonical(fs::path(UsbSerialDir(roots)) / tty, ec);
  if (ec) return std::nullopt;
  const fs::path usb = UsbDeviceAbove(dir);
  if (usb.empty() || ReadAttribute(usb / "idVendor") != kFtdiVendor || !Exists(dir / "latency_timer")) {
    return std::nullopt;
  }
  return TimerFile{dir / "latency_timer", kFtdiVendor, ReadAttribute(usb / "idProduct")};
}

std::optional<int> ParseTimer(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoi(text);
}

std::optional<AdapterLatency> TimerOf(const std::string& tty, const PortRoots& roots) {
  auto file = TimerFileOf(tty, roots);
  if (!file) return std::nullopt;
  auto ms = ParseTimer(ReadAttribute(file->file));
  if (!ms) return std::nullopt;
  return AdapterLatency{file->vendor, file->product, *ms};
}

// The kernel's name of the tty behind a device path, through links
// (/dev/serial/by-id/…, a registered port); the path's own last part when
// it leads nowhere.
std::string TtyNameOf(const std::string& path) {
  std::error_code ec;
  fs::path dev = fs::canonical(path, ec);
  return (ec ? fs::path(path) : dev).filename().string();
}

// What sysfs knows of tty NAME: for a USB adapter the ids and strings of the
// USB device it belongs to (and an FTDI adapter's timer), else the driver's name.
std::string DescribeTty(const fs::path& ttyDir, const fs::path& byIdDir, const fs::path& devPath, PortInfo& info,
                        const PortRoots& roots) {
  std::string text;
  std::error_code ec;
  fs::path dev = fs::canonical(ttyDir / "device", ec);
  if (!ec) {
    if (fs::path dir = UsbDeviceAbove(dev); !dir.empty()) {
      info.usbVendor = ReadAttribute(dir / "idVendor");
      info.usbProduct = ReadAttribute(dir / "idProduct");
      text = "USB " + info.usbVendor + ":" + info.usbProduct;
      text = Join(text, ReadAttribute(dir / "manufacturer"), " ");
      text = Join(text, ReadAttribute(dir / "product"), " ");
      std::string serial = ReadAttribute(dir / "serial");
      if (!serial.empty()) text += "，序列号 " + serial;
      info.usbSerial = serial;
      if (auto timer = TimerOf(ttyDir.filename().string(), roots)) {
        info.latencyMs = timer->ms;
        text += "，延迟定时器" + std::to_string(timer->ms) + "毫秒";
      }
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
  fs::directory_iterator it(roots.sysClassTty.empty() ? SysfsRoot() + "/class/tty" : roots.sysClassTty, ec);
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
    info.description = DescribeTty(tty, roots.byIdDir, devPath, info, roots);
    out.push_back(std::move(info));
  }
  return true;
}

// The simulator that registered `link`: from the pid file it writes beside
// the link, else from a name of the form zvsim-PID. 0: none known.
long RegisteringPid(const fs::path& link) {
  std::ifstream pidFile(link.string() + ".pid");
  long pid = 0;
  if (pidFile >> pid && pid > 0) return pid;
  const std::string name = link.filename().string();
  if (name.rfind("zvsim-", 0) == 0 && name.size() > 6 && name.find_first_not_of("0123456789", 6) == std::string::npos)
    return std::stol(name.substr(6));
  return 0;
}

// A simulator killed without cleaning up leaves its link behind, and the
// pseudo-terminal it named may since belong to someone's shell: the entry
// is an instrument only while the registering process still holds it open.
bool StillHeld(long pid, const fs::path& target) {
  std::error_code ec;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  fs::directory_iterator it(fds, ec);
  if (ec) return false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code ec2;
    if (fs::read_symlink(it->path(), ec2) == target && !ec2) return true;
  }
  return false;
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
    if (long pid = RegisteringPid(it->path()); pid > 0 && !ec2 && !StillHeld(pid, target)) continue;
    out.push_back({it->path().string(), ec2 ? std::string() : "虚拟串口 → " + target.string(), {}});
  }
  return true;
}

}  // namespace

std::string DefaultRegistryDir() { return PortRegistryFolder(); }

std::string SysfsRoot() {
  if (const char* d = std::getenv("ZV_SYSFS_ROOT"); d && *d) return d;
  return "/sys";
}

std::optional<AdapterLatency> ReadLatencyTimer(const std::string& path, const PortRoots& roots) {
  return TimerOf(TtyNameOf(path), roots);
}

LatencyWriteResult WriteLatencyTimer(const std::string& path, int ms, const PortRoots& roots) {
  LatencyWriteResult r;
  auto file = TimerFileOf(TtyNameOf(path), roots);
  if (!file) {
    r.status = LatencyWrite::NotAdapter;
    return r;
  }
  r.where = file->file.string();
  const std::string value = std::to_string(ms) + "\n";
  int fd = ::open(r.where.c_str(), O_WRONLY | O_CLOEXEC);
  ssize_t put = fd < 0 ? -1 : ::write(fd, value.data(), value.size());
  const int err = errno;
  if (fd >= 0) ::close(fd);
  if (put == static_cast<ssize_t>(value.size())) {
    r.status = LatencyWrite::Written;
    return r;
  }
  if (put >= 0) {
    r.detail = "short write";
    return r;
  }
  r.status = err == EACCES || err == EPERM || err == EROFS ? LatencyWrite::NoRights : LatencyWrite::Failed;
  r.detail = std::error_code(err, std::generic_category()).message();
  return r;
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

std::string PortName(const std::string& typed) { return DevicePathFor(typed); }

}  // namespace zv
