// The cost of a 20-step test plan: one `zvtool test` process runs it on 1
// and on 8 instruments at once, each a `zvsim --baud 115200`. For each unit
// the time from its handshake to its release (the wire trace's stamps) is
// set against the sum of its exchanges' wire time (every byte written and
// read, 10 bits a byte at the line rate): the ratio is what the tool adds
// to what the line itself costs.
//   PlanBench [N ...]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/SimProcess.h"
#include "support/VerbProcess.h"

using namespace zvtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBaud = 115200;

// Twenty steps and no wait: every step is wire.
const char* kPlan = R"(name: bench
steps:
  - mode: INDEPEND
  - set: {channel: CH1, voltage: 12.000, current: 1.000}
  - set: {channel: CH2, voltage: 5.000, current: 0.500}
  - protect: {channel: CH1, ovp: 13.000, ocp: 1.100}
  - protect: {channel: CH2, ovp: 6.000, ocp: 0.600}
  - protection: {channel: CH1, state: ON}
  - protection: {channel: CH2, state: ON}
  - output: {channel: CH1, state: ON}
  - output: {channel: CH2, state: ON}
  - measure: {channel: CH1, limits: {V: [11.9, 12.1], I: [0.09, 0.11]}}
  - measure: {channel: CH2, limits: {V: [4.9, 5.1]}}
  - display: WAVE
  - display: NORMAL
  - console: {line: "*IDN?", expect: "^R"}
  - set: {channel: CH1, voltage: 6.000, current: 1.000}
  - measure: {channel: CH1, limits: {V: [5.9, 6.1]}}
  - output: {channel: CH1, state: OFF}
  - output: {channel: CH2, state: OFF}
  - mode: SERIES
  - measure: {channel: CH1, limits: {V: [0, 0.01]}}
)";

struct Unit {
  double first = -1, last = 0;  // trace stamps, s
  std::size_t bytes = 0;        // written and read
  int exchanges = 0;
};

// The trace's lines: "   SSS.mmm [PORT] W|R HH HH ... |text|".
std::map<std::string, Unit> ReadTrace(const std::string& path, bool labelled) {
  std::map<std::string, Unit> units;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    double stamp = 0;
    std::string label, dir;
    words >> stamp;
    if (labelled) words >> label;
    words >> dir;
    if (dir != "W" && dir != "R") continue;
    std::size_t n = 0;
    for (std::string hex; words >> hex && hex.size() == 2 && hex[0] != '|';) ++n;
    Unit& u = units[label];
    if (u.first < 0) u.first = stamp;
    u.last = stamp;
    u.bytes += n;
    if (dir == "W") ++u.exchanges;
  }
  return units;
}

bool RunOnce(int n, const std::string& dir) {
  std::vector<std::unique_ptr<SimProcess>> sims;
  const std::string trace = dir + "/trace-" + std::to_string(n) + ".txt";
  std::vector<std::string> args = {"test", dir + "/plan.yaml", "--trace", trace};
  for (int i = 0; i < n; ++i) {
    sims.push_back(std::make_unique<SimProcess>(
        std::vector<std::string>{"--baud", std::to_string(kBaud), "--port-dir", dir + "/ports"}));
    args.insert(args.end(), {"--port", sims.back()->portPath()});
  }
  const auto start = Clock::now();
  VerbProcess tool(
      args, {{"ZV_PORT_DIR", dir + "/ports"}, {"XDG_DATA_HOME", dir + "/data"}, {"XDG_CONFIG_HOME", dir + "/config"}});
  std::optional<int> rc = tool.Finish(std::chrono::minutes(5));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!rc || *rc != 0) {
    std::fprintf(stderr, "N=%d: exit %d\n%s\n", n, rc ? *rc : -1, tool.err.c_str());
    return false;
  }
  double worst = 0, sum = 0, wireSum = 0, spanSum = 0;
  int exchanges = 0;
  for (const auto& [port, u] : ReadTrace(trace, n > 1)) {
    const double wire = static_cast<double>(u.bytes) * 10.0 / kBaud;
    // The last stamp is the release's write; its own bytes still take their wire time.
    const double span = u.last - u.first + 64.0 * 10.0 / kBaud;
    const double ratio = span / wire;
    worst = std::max(worst, ratio);
    sum += ratio;
    wireSum += wire;
    spanSum += span;
    exchanges = u.exchanges;
  }
  std::printf("%3d %10d %9.3f %9.3f %11.3f %9.2f %9.2f %10.3f\n", n, exchanges, wireSum / n, spanSum / n,
              (spanSum - wireSum) / n / exchanges * 1000.0, sum / n, worst, wall);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> ns;
  for (int i = 1; i < argc; ++i) ns.push_back(std::stoi(argv[i]));
  if (ns.empty()) ns = {1, 8};
  std::string dir = (std::filesystem::temp_directory_path() / "zv-planbench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  std::ofstream(dir + "/plan.yaml") << kPlan;
  std::printf("a 20-step plan (%d baud), per unit from its handshake to its release\n", kBaud);
  std::printf("%3s %10s %9s %9s %11s %9s %9s %10s\n", "N", "exchanges", "wire s", "unit s", "ms/exchange", "ratio",
              "worst", "process s");
  bool ok = true;
  for (int n : ns) ok = RunOnce(n, dir) && ok;
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
