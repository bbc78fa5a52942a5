// The firmware loader: what the operator and standard error are told about
// a file that is refused, and files that are no files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "production/FirmwareFile.h"
#include "session/TransferFile.h"
#include "support/TestFiles.h"
#include "texts/FileText.h"

namespace zvtest {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Gives each test an empty directory of its own, so tests can reuse file names and leave nothing
// behind.
class FirmwareFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and random number together keep parallel runs, and later runs that get the same
    // id, apart.
    dir_ = fs::temp_directory_path() /
           ("zv-fwfile-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up cannot break the
    // tear-down.
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// The loader that the window, the command line and the station share: the
// bytes that go out, or the lines that say why not.
TEST_F(FirmwareFileTest, TransferFilesAreTakenOrRefusedWithTheirLines) {
  const std::string good = (dir_ / "good.hex").string(), bad = (dir_ / "bad.hex").string();
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the loader opens it.
  std::ofstream(good) << HexRecord(0, 0, {1, 2, 3}) << "\n:00000001FF\n";
  std::ofstream(bad) << "garbage\n";
  struct Case {
    zv::TransferKind kind;
    std::string path;
    std::vector<std::string> lines;
    std::size_t bytes;
  };
  using K = zv::TransferKind;
  for (const Case& c :
       {Case{K::Firmware, good, {"解析完成，开始下载..."}, 3},
        Case{K::Firmware, (dir_ / "missing.hex").string(), {"无法打开文件，请重新选择", "升级文件错误，请重新选择"}, 0},
        Case{K::Firmware, bad, {"第1行：行首不是冒号", "升级文件错误，请重新选择"}, 0},
        // No picture loader (or no picture): refused without a reason.
        Case{K::Picture, good, {"该图片格式错误，请重新文件为400X240的bmp图片文件"}, 0}}) {
    // The null last argument means that there is no picture loader, so the picture case is refused
    // even though its path exists.
    const zv::TransferFile f = zv::LoadTransferFile(c.kind, c.path, nullptr);
    EXPECT_EQ(zv::text::FileLines(f), c.lines) << c.path;
    EXPECT_EQ(f.data.size(), c.bytes) << c.path;
  }
}

TEST_F(FirmwareFileTest, DetailNamesWhatIsWrongAndWhere) {
  const std::string ok = HexRecord(0, 0, {1, 2, 3}) + "\n";
  struct {
    std::string text;
    std::size_t capacity;
    const char* detail;
  } cases[] = {
      {ok + "\n", 1024, "第2行：行首不是冒号"},
      {ok + ":" + std::string(522, '0') + "\n", 1024, "第2行：记录过长，超过255个数据字节"},
      {ok + ":0100000001FG\n", 1024, "第2行：含有非十六进制字符"},
      {ok + ":0200000001FD\n", 1024, "第2行：字节数与记录长度不符"},
      {ok + HexRecord(2, 0, {0x10}) + "\n", 1024, "第2行：扩展地址记录应为2个字节"},
      {ok + HexRecord(0, 0x10, {4}) + "\n", 1024, "第2行：地址不连续，应为0x00000003，实为0x00000010"},
      {ok + HexRecord(0, 3, {4, 5}) + "\n", 4, "第2行：程序超过4字节"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    // The parser takes the capacity from the size of this buffer, and the same number appears in
    // the message about a program that is too large.
    Bytes image(c.capacity);
    zv::FirmwareFile f = zv::ParseFirmwareText(c.text, image);
    EXPECT_EQ(f.status, zv::FirmwareFileStatus::BadFile);
    EXPECT_EQ(f.line, 2u);
    EXPECT_EQ(zv::text::FirmwareFaultLine(f), c.detail);
  }
}

TEST_F(FirmwareFileTest, StandardErrorNamesTheFileLineAndAddresses) {
  fs::path path = dir_ / "two-regions.hex";
  std::ofstream(path) << ":020000040800F2\n:0400000012345678E8\n:020000040802F0\n:0400000012345678E8\n:00000001FF\n";
  Bytes image(1024);
  zv::FirmwareFile f = zv::LoadFirmwareFile(path.string(), image);
  EXPECT_EQ(f.status, zv::FirmwareFileStatus::BadFile);
  EXPECT_EQ(f.description, path.string() +
                               ":4: data record does not follow the one before in address (expected "
                               "0x08000004, found 0x08020000)");
}

TEST_F(FirmwareFileTest, ClearsWhatAnEarlierFileLeft) {
  // The 0xEE filler stands for an earlier, longer image. After loading two bytes the other 62 have
  // to be zero, or old code would remain behind the new program.
  Bytes image(64, 0xEE);
  zv::FirmwareFile f = zv::ParseFirmwareText(HexRecord(0, 0, {1, 2}) + "\n:00000001FF\n", image);
  ASSERT_EQ(f.status, zv::FirmwareFileStatus::Ok);
  EXPECT_EQ(f.length, 2u);
  Bytes want(64, 0x00);
  want[0] = 1;
  want[1] = 2;
  EXPECT_EQ(image, want);
}

// A FIFO would hold the window in open() until some program writes to it;
// /dev/zero would be read for ever.
TEST_F(FirmwareFileTest, OnlyRegularFilesAreRead) {
  fs::path fifo = dir_ / "ZV40.hex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::path big = dir_ / "big.hex";
  { std::ofstream(big) << ":"; }
  // One byte more than 32 MiB. The file is regular and can be opened, so it is reported as a bad
  // file and not as one that cannot be opened.
  fs::resize_file(big, (32u << 20) + 1);  // sparse: nothing is written

  struct {
    std::string path;
    zv::FirmwareFileStatus status;
    const char* detail;
  } cases[] = {
      {fifo.string(), zv::FirmwareFileStatus::CannotOpen, ""},
      {"/dev/zero", zv::FirmwareFileStatus::CannotOpen, ""},
      {dir_.string(), zv::FirmwareFileStatus::CannotOpen, ""},
      {(dir_ / "missing.hex").string(), zv::FirmwareFileStatus::CannotOpen, ""},
      {big.string(), zv::FirmwareFileStatus::BadFile, "文件过大，不是程序文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Bytes image(1024);
    // Loads on another thread so that a blocked open or an endless read shows up as a timeout
    // instead of hanging the test.
    auto load = std::async(std::launch::async, [&] { return zv::LoadFirmwareFile(c.path, image); });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Blocked on the FIFO: a writer lets it go, so the test ends.
      int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      // Opening a FIFO for writing without blocking fails when nobody is reading it, so w is
      // negative if the loader is stuck on something else.
      if (w >= 0) ::close(w);
      ADD_FAILURE() << "blocked";
    }
    zv::FirmwareFile f = load.get();
    EXPECT_EQ(f.status, c.status);
    // A file that cannot be opened gives no fault line, because no line of it was read. The path
    // still has to appear in the description, which is checked next.
    EXPECT_EQ(zv::text::FirmwareFaultLine(f), c.detail);
    EXPECT_NE(f.description.find(c.path), std::string::npos) << f.description;
  }
}

}  // namespace
}  // namespace zvtest
