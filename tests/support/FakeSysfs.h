// A sysfs tree in a folder, as the kernel lays out a USB serial adapter:
// the USB device with its ids, the tty below its interface, the tty class
// entry and the usb-serial bus entry (where the FTDI driver keeps its
// latency timer).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace zvtest {

class FakeSysfs {
 public:
  explicit FakeSysfs(std::filesystem::path root) : root_(std::move(root)) {
    for (const char* d : {"class/tty", "bus/usb-serial/devices", "devices"})
      std::filesystem::create_directories(root_ / d);
  }

  const std::filesystem::path& root() const { return root_; }

  // tty NAME on a USB device VENDOR:PRODUCT. An empty `timer` leaves the
  // latency_timer file out, as drivers without a timer do. Returns that file.
  std::filesystem::path AddUsbSerial(const std::string& name, const std::string& vendor, const std::string& product,
                                     const std::string& timer) {
    namespace fs = std::filesystem;
    const std::string port = "1-" + std::to_string(++ports_);
    const fs::path usb = root_ / "devices/usb1" / port;
    const fs::path tty = usb / (port + ":1.0") / name;
    fs::create_directories(tty);
    Write(usb / "idVendor", vendor);
    Write(usb / "idProduct", product);
    if (!timer.empty()) Write(tty / "latency_timer", timer);
    fs::create_directories(root_ / "class/tty" / name);
    fs::create_directory_symlink(tty, root_ / "class/tty" / name / "device");
    fs::create_directory_symlink(tty, root_ / "bus/usb-serial/devices" / name);
    return tty / "latency_timer";
  }

  static void Write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
  }

 private:
  std::filesystem::path root_;
  int ports_ = 0;
};

}  // namespace zvtest
