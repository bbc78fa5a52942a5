// A chosen file is read only when it is a disk file, whole and bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/RegularFile.h"

namespace {

namespace fs = std::filesystem;

TEST(RegularFile, OnlyDiskFilesAreRead) {
  const fs::path dir = fs::temp_directory_path() / "zv-regular-file";
  fs::create_directories(dir);
  const fs::path file = dir / "固件.hex";  // a Chinese name, as operators give them
  std::ofstream(file, std::ios::binary) << "0123456789";

  const std::u8string u8 = file.u8string();
  const std::string name(u8.begin(), u8.end());  // the program's paths are UTF-8
  zv::FileRead ok = zv::ReadRegularFile(name, 64);
  EXPECT_EQ(ok.status, zv::FileReadStatus::Ok) << ok.reason;
  EXPECT_EQ(std::string(ok.bytes.begin(), ok.bytes.end()), "0123456789");

  EXPECT_EQ(zv::ReadRegularFile(name, 9).status, zv::FileReadStatus::TooLarge);
  EXPECT_EQ(zv::ReadRegularFile(dir.string(), 64).status, zv::FileReadStatus::NotRegular);
  // Devices by name: reading them would wait or toggle lines.
  for (const char* device : {"NUL", "\\\\.\\COM5", "CONIN$"}) {
    EXPECT_NE(zv::ReadRegularFile(device, 64).status, zv::FileReadStatus::Ok) << device;
  }
  EXPECT_EQ(zv::ReadRegularFile((dir / "absent.hex").string(), 64).status, zv::FileReadStatus::CannotOpen);
  fs::remove_all(dir);
}

}  // namespace
