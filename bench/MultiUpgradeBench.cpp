// One `zvtool upgrade` process upgrading N instruments at once, each a
// `zvsim --baud 115200` receiving a 524288-byte image, for N = 1, 2, 4, 8.
// Prints per N: wall time, the aggregate wire efficiency against N times
// the single-port line-rate limit, zvtool's CPU time as a share of wall
// time (whole and per instrument), its peak memory and its thread count.
//   MultiUpgradeBench [BYTES] [N ...]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/VerbProcess.h"

using namespace zvtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBaud = 115200;

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

int Threads(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return 0;
}

struct Figures {
  double wall = 0, data = 0, cpu = 0;
  long peakKib = 0;
  int threads = 0;
  bool ok = false;
};

Figures RunOnce(int n, const std::string& hex, const std::string& dir) {
  std::vector<std::unique_ptr<SimProcess>> sims;
  std::vector<std::string> args = {"upgrade", hex, "--json"};
  for (int i = 0; i < n; ++i) {
    sims.push_back(std::make_unique<SimProcess>(
        std::vector<std::string>{"--baud", std::to_string(kBaud), "--port-dir", dir + "/ports"}));
    args.insert(args.end(), {"--port", sims.back()->portPath()});
  }
  Figures f;
  auto start = Clock::now();
  VerbProcess tool(args);
  // The data phase: from the first accepted frame of any port to the last
  // frame of the last port. The thread count is sampled meanwhile.
  const std::string first = "\"type\":\"progress\"", last = "\"percent\":100,";
  bool began = tool.WaitForOut(first, 1, std::chrono::seconds(60));
  auto dataStart = Clock::now();
  bool ended = false;
  while (began && !ended && Clock::now() - start < std::chrono::minutes(10)) {
    f.threads = std::max(f.threads, Threads(tool.pid()));
    ended = tool.WaitForOut(last, static_cast<std::size_t>(n), std::chrono::milliseconds(500));
  }
  f.data = std::chrono::duration<double>(Clock::now() - dataStart).count();
  std::optional<int> rc = tool.Finish(std::chrono::minutes(10));
  f.wall = std::chrono::duration<double>(Clock::now() - start).count();
  f.cpu = Seconds(tool.usage.ru_utime) + Seconds(tool.usage.ru_stime);
  f.peakKib = tool.usage.ru_maxrss;
  f.ok = ended && rc && *rc == 0;
  if (!f.ok) std::fprintf(stderr, "N=%d: exit %d\n%s\n", n, rc ? *rc : -1, tool.err.c_str());
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t bytes = argc > 1 ? std::stoul(argv[1]) : 524288;
  std::vector<int> ns;
  for (int i = 2; i < argc; ++i) ns.push_back(std::stoi(argv[i]));
  if (ns.empty()) ns = {1, 2, 4, 8};

  std::string dir = (std::filesystem::temp_directory_path() / "zv-multibench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  std::vector<std::uint8_t> image(bytes);
  std::mt19937 rng(42);
  for (auto& b : image) b = static_cast<std::uint8_t>(rng());
  std::string hex = dir + "/ZV40bench.hex";
  WriteHexFile(hex, image);

  // The data phase on one port's line: every data frame after the first
  // with its "ROK\n" reply, at 10 bits a byte.
  const std::size_t frames = (bytes + 61) / 62;
  const double limit = static_cast<double>((frames - 1) * (64 + 4)) * 10.0 / kBaud;

  std::printf(
      "image %zu bytes, %zu data frames a port, %d baud; single-port line-rate limit of the data phase %.3f s\n", bytes,
      frames, kBaud, limit);
  std::printf("%3s %8s %8s %11s %8s %11s %15s %9s %8s\n", "N", "wall s", "data s", "efficiency", "CPU s", "CPU % wall",
              "CPU % / instr.", "peak KiB", "threads");
  for (int n : ns) {
    Figures f = RunOnce(n, hex, dir);
    if (!f.ok) return 1;
    // N ports at once against N times the single-port limit.
    double efficiency = 100.0 * (n * limit) / (n * f.data);
    std::printf("%3d %8.3f %8.3f %10.1f%% %8.3f %10.2f%% %14.3f%% %9ld %8d\n", n, f.wall, f.data, efficiency, f.cpu,
                100.0 * f.cpu / f.wall, 100.0 * f.cpu / f.wall / n, f.peakKib, f.threads);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
