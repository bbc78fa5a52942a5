// Upgrades a 524288-byte image through `zvsim --baud 115200` and prints:
// wall time of the transfer, the wire-time limit of the bytes exchanged at
// 115200 baud 8N1, their ratio, the CPU time and peak memory of zvtool, and
// the longest delay between a worker's post and its handling.
//   UpgradeBench [BYTES] [BAUD]
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "BenchHex.h"
#include "support/SimProcess.h"
#include "support/ToolProcess.h"

using namespace zvtest;
using zvbench::WriteHex;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Floor {
  double wall = 0, cpu = 0;
};

// The same stop-and-wait exchanges from a bare single-threaded client:
// blocking reads, no lock, no messages. What the line, the pseudo-terminal
// and the simulator allow on this machine right now.
Floor BareClient(const std::string& port, std::size_t frames) {
  Floor f;
  int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return f;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetspeed(&t, B115200);
  tcsetattr(fd, TCSANOW, &t);
  auto exchange = [fd](const std::uint8_t* frame, std::size_t n) {
    if (write(fd, frame, n) != static_cast<ssize_t>(n)) return false;
    char c = 0;
    while (c != '\n') {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0 || read(fd, &c, 1) != 1) return false;
    }
    return true;
  };
  const std::uint8_t update[10] = {':', 'U', 'P', 'D', 'A', 'T', 'E', ' ', '\n', 0};
  exchange(update, sizeof update);
  std::uint8_t data[64] = {':'};
  data[63] = '\n';
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  auto start = Clock::now();
  for (std::size_t i = 0; i < frames; ++i) {
    data[1] = static_cast<std::uint8_t>(i);
    if (!exchange(data, sizeof data)) break;
  }
  f.wall = std::chrono::duration<double>(Clock::now() - start).count();
  getrusage(RUSAGE_SELF, &after);
  f.cpu = CpuSeconds(after) - CpuSeconds(before);
  close(fd);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t bytes = argc > 1 ? std::stoul(argv[1]) : 524288;
  int baud = argc > 2 ? std::stoi(argv[2]) : 115200;

  std::vector<std::uint8_t> image(bytes);
  std::mt19937 rng(42);
  for (auto& b : image) b = static_cast<std::uint8_t>(rng());

  SimProcess sim({"--baud", std::to_string(baud)});
  std::string hex = sim.dir() + "/ZV40bench.hex";
  WriteHex(hex, image);
  std::map<std::string, std::string> env{{"ZV_PORT_DIR", sim.portDir()}};
  int index = PortIndex(sim.portPath(), env);
  if (index <= 0) {
    std::fprintf(stderr, "the simulator is not in the port list\n");
    return 1;
  }

  ToolProcess tool({"--stats"}, env);
  tool.Script("select 1001 " + std::to_string(index) + "\nclick 1002\nfile " + hex + "\nclick 1106\nclick 1107\n");
  if (!tool.WaitFor("解析完成，开始下载...", std::chrono::seconds(30))) {
    std::fprintf(stderr, "the upgrade did not start:\n%s\n%s\n", tool.out.c_str(), tool.err.c_str());
    return 1;
  }
  auto start = Clock::now();
  bool done = tool.WaitFor("程序下载成功", std::chrono::seconds(600));
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  tool.Line("click 1002");
  tool.Finish();
  if (!done) {
    std::fprintf(stderr, "the upgrade did not succeed:\n%s\n%s\n", tool.out.c_str(), tool.err.c_str());
    return 1;
  }

  // Bytes on the line from ":UPDATE" to the reply of ":END".
  std::size_t frames = (bytes + 61) / 62;
  const std::size_t kAck = 4, kLine = 15;  // "ROK\n", "Rexecu success\n"
  std::size_t onWire = 10 + kLine + frames * (64 + kAck) + 64 + kLine;
  double limit = static_cast<double>(onWire) * 10.0 / baud;
  double cpu = CpuSeconds(tool.usage);
  Floor floor = BareClient(sim.portPath(), frames);
  double floorLimit = static_cast<double>(frames * (64 + kAck)) * 10.0 / baud;

  std::string delay = "n/a";
  if (auto p = tool.err.find("longest post-to-handling delay "); p != std::string::npos)
    delay = tool.err.substr(p + 31, tool.err.find('\n', p) - p - 31);

  std::printf("image                 %zu bytes, %zu data frames, %d baud\n", bytes, frames, baud);
  std::printf("wall time             %.3f s\n", wall);
  std::printf("line-rate limit       %.3f s (%zu bytes at 10 bits a byte)\n", limit, onWire);
  std::printf("line-rate efficiency  %.1f %%\n", 100.0 * limit / wall);
  std::printf("zvtool CPU time       %.3f s (%.2f %% of wall time, whole run; user %.3f s, system %.3f s)\n", cpu,
              100.0 * cpu / wall, tool.usage.ru_utime.tv_sec + tool.usage.ru_utime.tv_usec / 1e6,
              tool.usage.ru_stime.tv_sec + tool.usage.ru_stime.tv_usec / 1e6);
  std::printf("longest message delay %s\n", delay.c_str());
  std::printf("bare client, same run %.3f s for the data frames: %.1f %% of their limit, CPU %.3f s\n", floor.wall,
              100.0 * floorLimit / floor.wall, floor.cpu);
  std::printf("tool against bare     %.1f %% of the bare client's rate\n",
              100.0 * (limit / wall) / (floorLimit / floor.wall));
  std::printf("zvtool peak memory    %ld KiB\n", tool.usage.ru_maxrss);
  return 0;
}
