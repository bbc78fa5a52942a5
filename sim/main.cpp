// zvsim: a two-channel supply on a pseudo-terminal, the peer of the
// end-to-end tests and benchmarks of zvtool.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "Line.h"
#include "Options.h"
#include "Simulator.h"

namespace {

void OnStopSignal(int) { zvsim::g_stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  auto options = zvsim::ParseOptions(argc, argv);
  if (!options) return 2;

  // The stop signals are only let through inside ppoll, so a stop can never
  // slip in between the check and the wait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, s);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // Paced replies wait on short timers; the default 50 us slack per wait
  // would show up in a line-rate benchmark.
  prctl(PR_SET_TIMERSLACK, 1UL);

  zvsim::Line line;
  std::string error;
  if (options->device.empty()) {
    std::string name = options->name.empty() ? "zvsim-" + std::to_string(getpid()) : options->name;
    error = line.OpenPty(zvsim::RegistryDir(*options), name);
  } else {
    error = line.OpenDevice(options->device);
  }
  if (!error.empty()) {
    std::fprintf(stderr, "zvsim: %s\n", error.c_str());
    return 1;
  }
  // The state and wire files exist before anyone learns the port path.
  zvsim::Simulator sim(*options, line);
  std::printf("%s\n", line.path().c_str());
  std::fflush(stdout);

  int rc = sim.Run();
  line.Close();
  return rc;
}
