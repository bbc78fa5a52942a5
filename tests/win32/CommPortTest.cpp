// The Win32 port's refusals and device names. The exchange itself is tested
// end to end, against the simulator on a port Wine maps to a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/PortList.h"
#include "platform/SerialPort.h"

namespace {

TEST(CommPort, DeviceNamesGoThroughTheDeviceNamespace) {
  EXPECT_EQ(zv::DevicePathFor("COM3"), "\\\\.\\COM3");
  EXPECT_EQ(zv::DevicePathFor("COM12"), "\\\\.\\COM12");  // only reachable this way
  EXPECT_EQ(zv::DevicePathFor("\\\\.\\COM7"), "\\\\.\\COM7");
}

TEST(CommPort, OpenFailuresAreClassified) {
  auto port = zv::MakeSystemPort();
  EXPECT_EQ(port->Open("\\\\.\\COM231"), zv::OpenError::NoDevice);
  EXPECT_FALSE(port->IsOpen());
  EXPECT_NE(port->LastError(), "");

  // A file is no serial port.
  auto file = std::filesystem::temp_directory_path() / "zv-not-a-port.txt";
  std::ofstream(file) << "x";
  EXPECT_EQ(port->Open(file.string()), zv::OpenError::Other);
  EXPECT_FALSE(port->IsOpen());
  std::filesystem::remove(file);
}

TEST(CommPort, ClosedPortRefusesIo) {
  auto port = zv::MakeSystemPort();
  std::uint8_t b[4] = {};
  auto now = zv::Clock::now();
  EXPECT_EQ(port->Read(b, sizeof b, now).status, zv::IoStatus::Lost);
  EXPECT_EQ(port->Write(b, sizeof b, now).status, zv::IoStatus::Lost);
  EXPECT_FALSE(port->Configure(115200));
}

TEST(PortList, SortedAsTextWithoutDuplicates) {
  auto ports = zv::ListPorts();
  ASSERT_TRUE(ports.has_value());
  for (std::size_t i = 1; i < ports->size(); ++i) EXPECT_LT((*ports)[i - 1].path, (*ports)[i].path);
  for (const auto& p : *ports) EXPECT_EQ(p.path.rfind("COM", 0), 0u) << p.path;
}

}  // namespace
