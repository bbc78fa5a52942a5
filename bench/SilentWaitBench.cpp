// CPU time of zvtool while it waits for a silent instrument: connects to
// `zvsim --fault silent` and prints wall and CPU time of the whole run.
#include <chrono>
#include <cstdio>

#include "support/SimProcess.h"
#include "support/ToolProcess.h"

using namespace zvtest;

int main() {
  SimProcess sim({"--fault", "silent"});
  std::map<std::string, std::string> env{{"ZV_PORT_DIR", sim.portDir()}};
  int index = PortIndex(sim.portPath(), env);
  if (index <= 0) return 1;
  auto start = std::chrono::steady_clock::now();
  ToolProcess tool({}, env);
  tool.Script("select 1001 " + std::to_string(index) + "\nclick 1002\n");
  tool.Finish(std::chrono::seconds(60));
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = static_cast<double>(tool.usage.ru_utime.tv_sec + tool.usage.ru_stime.tv_sec) +
               static_cast<double>(tool.usage.ru_utime.tv_usec + tool.usage.ru_stime.tv_usec) / 1e6;
  std::printf("log                   %s", tool.out.c_str());
  std::printf("wall time             %.3f s\n", wall);
  std::printf("zvtool CPU time       %.3f s (%.2f %% of wall time, start-up included)\n", cpu, 100.0 * cpu / wall);
  return 0;
}
