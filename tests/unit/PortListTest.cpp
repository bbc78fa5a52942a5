// The port list against a fake sysfs tree, a fake /dev and a registry folder
// laid out in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/LatencyTimer.h"
#include "platform/PortList.h"
#include "support/FakeSysfs.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Builds a throwaway tree of sysfs, device, by-id and registry folders and points the port
// functions at it, so the results don't depend on the machine's own ports. Tests add ttys,
// attributes and links to the tree and then call the code under test with the same roots. The tree
// is created anew before each test and removed after it.
class PortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zv-portlist-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and only afterwards does
    // tmpl hold the folder's real name.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    for (const char* d : {"sys/class/tty", "sys/devices", "dev", "by-id", "registry"}) fs::create_directories(root / d);
    roots.sysClassTty = (root / "sys/class/tty").string();
    roots.devDir = (root / "dev").string();
    roots.byIdDir = (root / "by-id").string();
    roots.registryDir = (root / "registry").string();
    // Only named here, not created.
    roots.usbSerialDir = (root / "sys/bus/usb-serial/devices").string();
  }
  // Removes the symbolic links themselves and does not follow them.
  void TearDown() override { fs::remove_all(root); }

  // Replaces the file's content and ends it with a newline, as sysfs attributes do. The expected
  // values carry none, so the reader has to strip it.
  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
  }

  // A tty NAME whose device is the sysfs folder devDir (relative to sys/devices);
  // type "" means the attribute is absent.
  void AddTty(const std::string& name, const std::string& devDir, const std::string& type = "") {
    fs::path tty = root / "sys/class/tty" / name;
    fs::create_directories(tty);
    fs::create_directories(root / "sys/devices" / devDir);
    // The link leads from the class entry to the hardware folder, from where a port's driver and
    // USB attributes are found by going up the tree.
    fs::create_directory_symlink(root / "sys/devices" / devDir, tty / "device");
    if (!type.empty()) Write(tty / "type", type);
    // A plain file takes the place of the device node.
    Write(root / "dev" / name, "");
  }

  std::vector<std::string> Paths(const std::vector<PortInfo>& ports) {
    std::vector<std::string> out;
    for (const PortInfo& p : ports) out.push_back(p.path);
    return out;
  }

  std::string P(const std::string& rel) { return (root / rel).string(); }

  fs::path root;
  PortRoots roots;
};

// Text order puts ttyUSB10 before ttyUSB2, because '1' sorts before '2'. Left out are ttyS1 (type
// 0), the two ttys without a device, the dangling link and the plain file in the registry.
TEST_F(PortListTest, ListsSerialDevicesAndRegisteredLinksSortedAsText) {
  AddTty("ttyUSB2", "usb1/1-2/1-2:1.0/ttyUSB2");
  AddTty("ttyUSB10", "usb1/1-3/1-3:1.0/ttyUSB10");
  // Newer kernels put serial-base devices between a UART's tty and its hardware.
  AddTty("ttyS0", "platform/serial8250/serial8250:0/serial8250:0.0", "4");
  fs::path uart = root / "sys/devices/platform/serial8250";
  for (const char* d : {"bus/serial-base", "bus/platform", "bus/platform/drivers/serial8250"}) {
    fs::create_directories(root / "sys" / d);
  }
  // The two folders nearest the tty belong to serial-base and have no driver link. The description
  // has to come from further up, where the platform device has both a subsystem and a driver,
  // hence "serial8250（platform）".
  fs::create_directory_symlink(root / "sys/bus/serial-base", uart / "serial8250:0/subsystem");
  fs::create_directory_symlink(root / "sys/bus/serial-base", uart / "serial8250:0/serial8250:0.0/subsystem");
  fs::create_directory_symlink(root / "sys/bus/platform", uart / "subsystem");
  fs::create_directory_symlink(root / "sys/bus/platform/drivers/serial8250", uart / "driver");
  AddTty("ttyS1", "platform/serial8250/ttyS1", "0");    // no UART behind it
  fs::create_directories(root / "sys/class/tty/tty1");  // a console: no device
  fs::create_directories(root / "sys/class/tty/ptmx");

  Write(root / "dev/pts-7", "");
  // It has no .pid file beside it and is listed all the same.
  fs::create_symlink(root / "dev/pts-7", root / "registry/zvsim");
  fs::create_symlink(root / "dev/pts-gone", root / "registry/stale");  // its simulator died
  Write(root / "registry/notes.txt", "not a port");

  auto ports = ListPorts(roots);
  ASSERT_TRUE(ports.has_value());
  EXPECT_EQ(Paths(*ports),
            (std::vector<std::string>{P("dev/ttyS0"), P("dev/ttyUSB10"), P("dev/ttyUSB2"), P("registry/zvsim")}));
  EXPECT_EQ(ports->front().description, "驱动 serial8250（platform）");
  // A registered port's description names the target its link points to.
  EXPECT_NE(ports->back().description.find(P("dev/pts-7")), std::string::npos) << ports->back().description;
}

// A simulator killed with -9 leaves its link and pid file behind, and the
// pseudo-terminal it named may since be someone's shell: a registered port
// is listed only while its registering process still holds its target.
TEST_F(PortListTest, ARegisteredPortIsListedOnlyWhileItsProcessHoldsIt) {
  Write(root / "dev/pts-held", "");
  Write(root / "dev/pts-reused", "");
  // Kept open until the ports are listed; closing it earlier would leave neither target held.
  const int held = ::open((root / "dev/pts-held").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  for (const char* name : {"held", "reused"}) {
    fs::create_symlink(root / "dev" / (std::string("pts-") + name), root / "registry" / name);
    // Both entries name this running process, so a live process is not enough: the two differ only
    // in whether it has the target open.
    Write(root / "registry" / (std::string(name) + ".pid"), std::to_string(::getpid()));
  }
  auto ports = ListPorts(roots);
  ::close(held);
  // Checked after the close, so a failure here doesn't leak the descriptor.
  ASSERT_TRUE(ports.has_value());
  EXPECT_EQ(Paths(*ports), std::vector<std::string>{P("registry/held")});
}

TEST_F(PortListTest, DescribesUsbAdapterWithItsByIdName) {
  const std::string usbDev = "pci0000:00/0000:00:14.0/usb1/1-1";
  AddTty("ttyUSB0", usbDev + "/1-1:1.0/ttyUSB0");
  fs::path usb = root / "sys/devices" / usbDev;
  // The attributes belong to the USB device, two folders above the tty's own: ttyUSB0, then the
  // interface 1-1:1.0, then 1-1.
  Write(usb / "idVendor", "0403");
  Write(usb / "idProduct", "6001");
  Write(usb / "manufacturer", "FTDI");
  Write(usb / "product", "FT232R USB UART");
  Write(usb / "serial", "A12345");
  fs::create_symlink(root / "dev/ttyUSB0", root / "by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0");
  AddTty("ttyUSB1", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB1");  // another adapter, no by-id link
  // Leads to a device that isn't listed, so its name must not turn up on ttyUSB1, which has no
  // link of its own.
  fs::create_symlink(root / "dev/ttyS9", root / "by-id/usb-Other_Adapter-if00");

  auto ports = ListPorts(roots);
  ASSERT_TRUE(ports.has_value());
  ASSERT_EQ(ports->size(), 2u);
  EXPECT_EQ((*ports)[0].path, P("dev/ttyUSB0"));
  EXPECT_EQ((*ports)[0].description,
            "USB 0403:6001 FTDI FT232R USB UART，序列号 A12345；设备名 usb-FTDI_FT232R_USB_UART_A12345-if00-port0");
  EXPECT_EQ((*ports)[0].usbSerial, "A12345");
  EXPECT_EQ((*ports)[0].usbVendor + ":" + (*ports)[0].usbProduct, "0403:6001");
  EXPECT_EQ((*ports)[1].description.find("设备名"), std::string::npos) << (*ports)[1].description;
  EXPECT_EQ((*ports)[1].usbSerial, "");
}

// One unreadable folder costs only its own ports: either alone still gives the one port of the
// other. With both missing the result has no value, which callers can tell from an empty list.
TEST_F(PortListTest, FailsOnlyWhenNeitherFolderCanBeRead) {
  AddTty("ttyACM0", "usb1/1-1/1-1:1.0");
  Write(root / "dev/pts-1", "");
  fs::create_symlink(root / "dev/pts-1", root / "registry/sim");

  struct Case {
    bool sys, registry;
    std::optional<std::size_t> want;
  };
  for (const Case& c : {Case{true, false, 1}, Case{false, true, 1}, Case{false, false, std::nullopt}}) {
    PortRoots r = roots;
    if (!c.sys) r.sysClassTty = P("no-sys");
    if (!c.registry) r.registryDir = P("no-registry");
    auto ports = ListPorts(r);
    // Fatal, so a wrong result stops the test before a value is compared with an expectation that
    // has none.
    ASSERT_EQ(ports.has_value(), c.want.has_value()) << c.sys << c.registry;
    if (ports) {
      EXPECT_EQ(ports->size(), *c.want) << c.sys << c.registry;
    }
  }
}

// The FTDI driver's timer, in a tree laid out as the kernel does: one FTDI
// adapter at 16 ms (reached by its name and through a link), one at 1 ms,
// one adapter of another maker with such a file all the same, and one FTDI
// adapter whose driver keeps no timer.
TEST_F(PortListTest, ReadsTheLatencyTimerOfFtdiAdaptersOnly) {
  zvtest::FakeSysfs sys(root / "sys");
  // The arguments are the tty, vendor, product and timer value; an empty last one, as for ttyUSB3,
  // leaves the adapter without a timer.
  sys.AddUsbSerial("ttyUSB0", "0403", "6001", "16");
  sys.AddUsbSerial("ttyUSB1", "0403", "6015", "1");
  sys.AddUsbSerial("ttyUSB2", "067b", "2303", "16");
  sys.AddUsbSerial("ttyUSB3", "0403", "6001", "");
  for (const char* n : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3"}) Write(root / "dev" / n, "");
  fs::create_symlink(root / "dev/ttyUSB0", root / "by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");

  struct Case {
    std::string path;
    std::optional<int> ms;
    std::string product;
  };
  // ttyUSB2 has a timer file reading 16 but gives no value, because its vendor is 067b and not
  // 0403. The by-id path must give the same answer as the ttyUSB0 it leads to, and ttyUSB9 doesn't
  // exist at all.
  for (const Case& c :
       {Case{P("dev/ttyUSB0"), 16, "6001"}, Case{P("by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"), 16, "6001"},
        Case{P("dev/ttyUSB1"), 1, "6015"}, Case{P("dev/ttyUSB2"), std::nullopt, ""},
        Case{P("dev/ttyUSB3"), std::nullopt, ""}, Case{P("dev/ttyUSB9"), std::nullopt, ""}}) {
    auto timer = ReadLatencyTimer(c.path, roots);
    ASSERT_EQ(timer.has_value(), c.ms.has_value()) << c.path;
    if (!timer) continue;
    EXPECT_EQ(timer->ms, *c.ms) << c.path;
    EXPECT_EQ(timer->vendor + ":" + timer->product, "0403:" + c.product) << c.path;
  }

  // The list shows it for the FTDI adapters alone.
  auto ports = ListPorts(roots);
  ASSERT_TRUE(ports.has_value());
  ASSERT_EQ(ports->size(), 4u);
  EXPECT_EQ((*ports)[0].latencyMs, 16);
  EXPECT_EQ((*ports)[0].description, "USB 0403:6001，延迟定时器16毫秒；设备名 usb-FTDI_FT232R_USB_UART_A1-if00-port0");
  EXPECT_EQ((*ports)[1].latencyMs, 1);
  EXPECT_EQ((*ports)[2].latencyMs, std::nullopt);
  EXPECT_EQ((*ports)[2].description, "USB 067b:2303");
  EXPECT_EQ((*ports)[3].latencyMs, std::nullopt);
}

TEST_F(PortListTest, WritesTheLatencyTimerOfFtdiAdaptersOnly) {
  zvtest::FakeSysfs sys(root / "sys");
  // The returned path is that of the timer file, which the write must report as the place it wrote
  // to.
  const fs::path ftdi = sys.AddUsbSerial("ttyUSB0", "0403", "6001", "16");
  const fs::path other = sys.AddUsbSerial("ttyUSB1", "067b", "2303", "16");

  LatencyWriteResult r = WriteLatencyTimer(P("dev/ttyUSB0"), 1, roots);
  EXPECT_EQ(r.status, LatencyWrite::Written) << r.detail;
  EXPECT_EQ(r.where, ftdi.string());
  EXPECT_FALSE(r.replug);
  // Reads the file itself, so the check doesn't rest on ReadLatencyTimer agreeing with the writer.
  EXPECT_EQ(zvtest::FakeSysfs::Read(ftdi), "1");
  EXPECT_EQ(ReadLatencyTimer(P("dev/ttyUSB0"), roots)->ms, 1);

  EXPECT_EQ(WriteLatencyTimer(P("dev/ttyUSB1"), 1, roots).status, LatencyWrite::NotAdapter);
  // The refused write must leave the file as it was.
  EXPECT_EQ(zvtest::FakeSysfs::Read(other), "16");
  EXPECT_EQ(WriteLatencyTimer(P("dev/ttyS0"), 1, roots).status, LatencyWrite::NotAdapter);
}

// Restores one environment variable when the test ends.
class EnvVar {
 public:
  // The old value is copied because getenv's pointer may not survive a later setenv. An empty
  // optional means the variable was unset, which differs from set but empty. The name is kept as a
  // pointer and must outlive the object, as a literal does.
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  // Null removes the variable; "" sets it to an empty text.
  void Set(const char* value) { value ? ::setenv(name_, value, 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PortNames, RegistryFolderAndDevicePath) {
  EnvVar portDir("ZV_PORT_DIR"), runtime("XDG_RUNTIME_DIR");
  struct Case {
    const char* portDir;
    const char* runtime;
    const char* want;
  };
  // ZV_PORT_DIR wins and is used as it stands; otherwise "zv-ports" is appended to
  // XDG_RUNTIME_DIR. Empty counts as unset, and a relative runtime folder such as "run/user/1000"
  // is ignored, so both end at /tmp/zv-ports.
  for (const Case& c : {Case{"/srv/ports", "/run/user/1000", "/srv/ports"},
                        Case{nullptr, "/run/user/1000", "/run/user/1000/zv-ports"}, Case{"", "", "/tmp/zv-ports"},
                        Case{nullptr, nullptr, "/tmp/zv-ports"}, Case{nullptr, "run/user/1000", "/tmp/zv-ports"}}) {
    portDir.Set(c.portDir);
    runtime.Set(c.runtime);
    EXPECT_EQ(DefaultRegistryDir(), c.want);
  }
  // A bare name gets "/dev/" in front, while a full path is returned unchanged.
  EXPECT_EQ(DevicePathFor("ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(DevicePathFor("/run/user/1000/zv-ports/zvsim"), "/run/user/1000/zv-ports/zvsim");
}

}  // namespace
}  // namespace zv
