#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Instrument.h"

namespace zvsim {

// kError: the instrument's refusal, "Rexecu error", instead of its reply.
enum class FaultKind { kSilent, kNotR, kLong, kGarbage, kHangup, kError };

struct Fault {
  FaultKind kind;
  long frame;  // 1-based frame number the fault is tied to
  bool every;  // no frame given: the fault holds from frame 1 on
};

struct Options {
  std::string portDir;  // empty: from the environment
  std::string name;     // empty: zvsim-<pid>
  std::string device;   // a real serial device instead of a pseudo-terminal
  long baud = 0;        // 0: no pacing
  long delayMs = 0;
  long latencyMs = 0;  // a USB adapter's latency timer: replies held this long after their first byte
  std::string statePath, payloadPath, pngPath, wirePath;
  std::vector<Fault> faults;
  std::array<ChannelSetup, 2> bench{};  // --load, --fault-channel
};

// Parses the command line; on error prints the reason and the usage to
// stderr and returns nothing.
std::optional<Options> ParseOptions(int argc, char** argv);

// --port-dir, else $ZV_PORT_DIR, else $XDG_RUNTIME_DIR/zv-ports, else /tmp/zv-ports.
std::string RegistryDir(const Options& options);

}  // namespace zvsim
