// The picture is read as a regular file only: a FIFO would block the reader
// until some other program writes to it, a device never ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "production/ImageLoader.h"

namespace {

namespace fs = std::filesystem;

TEST(BmpFileTest, OnlyRegularFilesAreRead) {
  fs::path dir = fs::temp_directory_path() /
                 ("zv-bmpfile-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  fs::path fifo = dir / "boot.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : std::vector<std::string>{fifo.string(), "/dev/zero", dir.string()}) {
    auto load = std::async(std::launch::async, [&] {
      zv::RgbImage image;
      return zv::BmpFileLoader().LoadBmp(path, 400, 240, image);
    });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) ::close(w);
      ADD_FAILURE() << "blocked on " << path;
    }
    EXPECT_EQ(load.get(), zv::LoadResult::NotLoadable) << path;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
