// Upgrades a 524288-byte image through `zvsim --baud 115200` and prints:
// wall time of the transfer, the wire-time limit of the bytes exchanged at
// 115200 baud 8N1, their ratio, the CPU time and peak memory of zvtool, and
// the longest delay between a worker's post and its handling.
//   UpgradeBench [BYTES] [BAUD] [--latency MS ...]
// With --latency (repeatable) the upgrade runs once per value through
// `zvsim --latency MS`, as through a USB adapter with that latency timer,
// and the runs are compared; the bare client is left out then.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

struct Run {
  double wall = 0;
  std::size_t frames = 0;
};

// One upgrade through a fresh simulator; prints its block. nullopt when it
// did not go through.
std::optional<Run> Upgrade(const std::vector<std::uint8_t>& image, int baud, std::optional<long> latency) {
  const std::size_t bytes = image.size();
  std::vector<std::string> simArgs{"--baud", std::to_string(baud)};
  if (latency) simArgs.insert(simArgs.end(), {"--latency", std::to_string(*latency)});
  SimProcess sim(simArgs);
  std::string hex = sim.dir() + "/ZV40bench.hex";
  WriteHex(hex, image);
  std::map<std::string, std::string> env{{"ZV_PORT_DIR", sim.portDir()}};
  int index = PortIndex(sim.portPath(), env);
  if (index <= 0) {
    std::fprintf(stderr, "the simulator is not in the port list\n");
    return std::nullopt;
  }

  ToolProcess tool({"--stats"}, env);
  tool.Script("select 1001 " + std::to_string(index) + "\nclick 1002\nfile " + hex + "\nclick 1106\nclick 1107\n");
  if (!tool.WaitFor("解析完成，开始下载...", std::chrono::seconds(30))) {
    std::fprintf(stderr, "the upgrade did not start:\n%s\n%s\n", tool.out.c_str(), tool.err.c_str());
    return std::nullopt;
  }
  auto start = Clock::now();
  bool done = tool.WaitFor("程序下载成功", std::chrono::seconds(900));
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  tool.Line("click 1002");
  tool.Finish();
  if (!done) {
    std::fprintf(stderr, "the upgrade did not succeed:\n%s\n%s\n", tool.out.c_str(), tool.err.c_str());
    return std::nullopt;
  }

  // Bytes on the line from ":UPDATE" to the reply of ":END".
  std::size_t frames = (bytes + 61) / 62;
  const std::size_t kAck = 4, kLine = 15;  // "ROK\n", "Rexecu success\n"
  std::size_t onWire = 10 + kLine + frames * (64 + kAck) + 64 + kLine;
  double limit = static_cast<double>(onWire) * 10.0 / baud;
  double cpu = CpuSeconds(tool.usage);

  std::string delay = "n/a";
  if (auto p = tool.err.find("longest post-to-handling delay "); p != std::string::npos)
    delay = tool.err.substr(p + 31, tool.err.find('\n', p) - p - 31);

  std::printf("image                 %zu bytes, %zu data frames, %d baud", bytes, frames, baud);
  if (latency) std::printf(", adapter latency timer %ld ms", *latency);
  std::printf("\nwall time             %.3f s\n", wall);
  std::printf("line-rate limit       %.3f s (%zu bytes at 10 bits a byte)\n", limit, onWire);
  std::printf("line-rate efficiency  %.1f %%\n", 100.0 * limit / wall);
  std::printf("zvtool CPU time       %.3f s (%.2f %% of wall time, whole run; user %.3f s, system %.3f s)\n", cpu,
              100.0 * cpu / wall, tool.usage.ru_utime.tv_sec + tool.usage.ru_utime.tv_usec / 1e6,
              tool.usage.ru_stime.tv_sec + tool.usage.ru_stime.tv_usec / 1e6);
  std::printf("longest message delay %s\n", delay.c_str());
  if (!latency) {
    Floor floor = BareClient(sim.portPath(), frames);
    double floorLimit = static_cast<double>(frames * (64 + kAck)) * 10.0 / baud;
    std::printf("bare client, same run %.3f s for the data frames: %.1f %% of their limit, CPU %.3f s\n", floor.wall,
                100.0 * floorLimit / floor.wall, floor.cpu);
    std::printf("tool against bare     %.1f %% of the bare client's rate\n",
                100.0 * (limit / wall) / (floorLimit / floor.wall));
  }
  std::printf("zvtool peak memory    %ld KiB\n", tool.usage.ru_maxrss);
  std::fflush(stdout);
  return Run{wall, frames};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::vector<long> latencies;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--latency" && i + 1 < argc) {
      latencies.push_back(std::stol(argv[++i]));
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: UpgradeBench [BYTES] [BAUD] [--latency MS ...]\n");
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  std::size_t bytes = positional.size() > 0 ? std::stoul(positional[0]) : 524288;
  int baud = positional.size() > 1 ? std::stoi(positional[1]) : 115200;

  std::vector<std::uint8_t> image(bytes);
  std::mt19937 rng(42);
  for (auto& b : image) b = static_cast<std::uint8_t>(rng());

  if (latencies.empty()) return Upgrade(image, baud, std::nullopt) ? 0 : 1;

  std::vector<std::pair<long, Run>> runs;
  for (long ms : latencies) {
    auto run = Upgrade(image, baud, ms);
    if (!run) return 1;
    runs.emplace_back(ms, *run);
    std::printf("\n");
  }
  std::printf("latency timer  wall time   per data frame\n");
  for (const auto& [ms, run] : runs) {
    std::printf("%6ld ms      %8.3f s  %7.3f ms\n", ms, run.wall, 1000.0 * run.wall / static_cast<double>(run.frames));
  }
  if (bytes != 524288) {
    // The cost grows with the frames: a 512 KiB image has 8457 of them.
    const double scale = 8457.0 / static_cast<double>(runs.front().second.frames);
    for (const auto& [ms, run] : runs)
      std::printf("%6ld ms      %8.1f s scaled to 512 KiB (8457 frames)\n", ms, run.wall * scale);
  }
  return 0;
}
