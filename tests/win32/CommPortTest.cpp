// The Win32 port's refusals and device names. The exchange itself is tested
// end to end, against the simulator on a port Wine maps to a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Port.h"
#include "platform/PortList.h"

namespace {

TEST(CommPort, DeviceNamesGoThroughTheDeviceNamespace) {
  EXPECT_EQ(zv::DevicePathFor("COM3"), "\\\\.\\COM3");
  EXPECT_EQ(zv::DevicePathFor("COM12"), "\\\\.\\COM12");  // only reachable this way
  EXPECT_EQ(zv::DevicePathFor("\\\\.\\COM7"), "\\\\.\\COM7");
  // The log, the output and the record name the port as the system lists
  // it, however it was typed.
  EXPECT_EQ(zv::PortName("COM3"), "COM3");
  EXPECT_EQ(zv::PortName("com12"), "COM12");
  EXPECT_EQ(zv::PortName("\\\\.\\COM7"), "COM7");
}

TEST(CommPort, OpenFailuresAreClassified) {
  // What opens but is no serial port reads as such, as on Linux, not as
  // an unknown failure or a port held by another program.
  const auto folder = std::filesystem::temp_directory_path() / "zv-not-a-port";
  std::filesystem::create_directories(folder);
  const auto file = folder / "port.txt";
  std::ofstream(file) << "x";
  struct Case {
    std::string path;
    zv::OpenError expected;
  } const cases[] = {
      {"\\\\.\\COM231", zv::OpenError::NoDevice},
      {file.string(), zv::OpenError::NotATerminal},
      {"NUL", zv::OpenError::NotATerminal},
      {folder.string(), zv::OpenError::NotATerminal},
  };
  auto port = zv::MakeSystemPort();
  for (const Case& c : cases) {
    EXPECT_EQ(port->Open(c.path), c.expected) << c.path << ": " << port->LastError();
    EXPECT_FALSE(port->IsOpen()) << c.path;
    EXPECT_NE(port->LastError(), "") << c.path;
  }
  std::filesystem::remove_all(folder);
}

// An idle port whose other end goes: the other end of a pseudo-terminal
// that Wine maps as a COM port (tests/windows/wine_e2e.py IdleHangUp runs
// this with the port named; it closes its end once told we are watching).
TEST(CommPort, HungUpOnceTheOtherEndCloses) {
  const char* path = std::getenv("ZV_HANGUP_PORT");
  if (!path) GTEST_SKIP() << "run by wine_e2e.py IdleHangUp";
  auto port = zv::MakeSystemPort();
  ASSERT_EQ(port->Open(path), zv::OpenError::None) << port->LastError();
  ASSERT_TRUE(port->Configure(115200)) << port->LastError();
  EXPECT_FALSE(port->HungUp()) << port->LastError();
  const std::string ready = "watching\n";
  ASSERT_EQ(port->Write(reinterpret_cast<const std::uint8_t*>(ready.data()), ready.size(),
                        zv::Clock::now() + std::chrono::seconds(5))
                .status,
            zv::IoStatus::Ok);
  // Idle: no read or write notices it, only the look.
  bool gone = false;
  for (auto end = zv::Clock::now() + std::chrono::seconds(30); !gone && zv::Clock::now() < end;) {
    gone = port->HungUp();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(port->IsOpen());  // the link closes it
}

TEST(CommPort, ClosedPortRefusesIo) {
  auto port = zv::MakeSystemPort();
  std::uint8_t b[4] = {};
  auto now = zv::Clock::now();
  EXPECT_EQ(port->Read(b, sizeof b, now).status, zv::IoStatus::Lost);
  EXPECT_EQ(port->Write(b, sizeof b, now).status, zv::IoStatus::Lost);
  EXPECT_FALSE(port->Configure(115200));
}

TEST(PortList, InNumericOrderWithoutDuplicates) {
  auto ports = zv::ListPorts();
  ASSERT_TRUE(ports.has_value());
  for (std::size_t i = 1; i < ports->size(); ++i) EXPECT_TRUE(zv::PortNameLess((*ports)[i - 1].path, (*ports)[i].path));
  for (const auto& p : *ports) EXPECT_EQ(p.path.rfind("COM", 0), 0u) << p.path;
}

}  // namespace
