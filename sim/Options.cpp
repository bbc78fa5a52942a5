#include "Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/PortRegistry.h"

namespace zvsim {
namespace {

const char* kUsage =
    "usage: zvsim [--port-dir DIR] [--name NAME] [--device PATH] [--baud N] [--delay MS] [--latency MS]\n"
    "             [--state FILE] [--payload FILE] [--png FILE] [--wire FILE]\n"
    "             [--fault silent|notr|long|garbage|hangup|error[:N]]...\n"
    "             [--load CH1|CH2=OHMS[ohm]]... [--fault-channel CH1|CH2:gain=G|dead|zero]...\n";

// Accepts a number only when it fills the whole string, so "12x" fails. errno is cleared first
// because strtol sets it on overflow but does not reset it on success.
bool ParseLong(const char* s, long min, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (errno || end == s || *end || v < min) return false;
  *out = v;
  return true;
}

bool ParseFault(const std::string& spec, Fault* out) {
  static const struct {
    const char* name;
    FaultKind kind;
  } kinds[] = {{"silent", FaultKind::kSilent},   {"notr", FaultKind::kNotR},     {"long", FaultKind::kLong},
               {"garbage", FaultKind::kGarbage}, {"hangup", FaultKind::kHangup}, {"error", FaultKind::kError}};
  std::string name = spec.substr(0, spec.find(':'));
  for (const auto& k : kinds) {
    if (name != k.name) continue;
    out->kind = k.kind;
    out->frame = 1;
    out->every = true;
    if (name.size() == spec.size()) return true;
    out->every = false;
    return ParseLong(spec.c_str() + name.size() + 1, 1, &out->frame);
  }
  return false;
}

int ChannelOf(const std::string& name) {
  if (name == "CH1") return 0;
  if (name == "CH2") return 1;
  return -1;
}

bool ParsePositive(const std::string& text, double* out) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (errno || end == text.c_str() || *end || !(v > 0) || v > 1e9) return false;
  *out = v;
  return true;
}

// "CH1=120ohm", "CH2=47".
bool ParseLoad(const std::string& spec, Options* o) {
  std::size_t eq = spec.find('=');
  int ch = ChannelOf(spec.substr(0, eq));
  if (eq == std::string::npos || ch < 0) return false;
  std::string value = spec.substr(eq + 1);
  if (value.size() > 3 && value.compare(value.size() - 3, 3, "ohm") == 0) value.resize(value.size() - 3);
  return ParsePositive(value, &o->bench[std::size_t(ch)].loadOhms);
}

// "CH2:gain=0.97", "CH1:dead", "CH2:zero".
bool ParseChannelFault(const std::string& spec, Options* o) {
  std::size_t colon = spec.find(':');
  int ch = ChannelOf(spec.substr(0, colon));
  if (colon == std::string::npos || ch < 0) return false;
  ChannelSetup& b = o->bench[std::size_t(ch)];
  std::string what = spec.substr(colon + 1);
  if (what == "dead") {
    b.fault = ChannelFault::kDead;
    return true;
  }
  if (what == "zero") {
    b.fault = ChannelFault::kZero;
    return true;
  }
  if (what.rfind("gain=", 0) == 0) return ParsePositive(what.substr(5), &b.gain);
  return false;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "zvsim: %s\n%s", why.c_str(), kUsage);
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) return fail("missing value for " + arg);
    const char* value = argv[++i];
    if (arg == "--port-dir") {
      o.portDir = value;
    } else if (arg == "--name") {
      o.name = value;
      if (o.name.empty() || o.name.find('/') != std::string::npos || o.name == "." || o.name == "..") {
        return fail("--name must be a plain file name");
      }
    } else if (arg == "--device") {
      o.device = value;
    } else if (arg == "--baud") {
      if (!ParseLong(value, 1, &o.baud)) return fail("bad --baud value");
    } else if (arg == "--delay") {
      if (!ParseLong(value, 0, &o.delayMs)) return fail("bad --delay value");
    } else if (arg == "--latency") {
      if (!ParseLong(value, 0, &o.latencyMs)) return fail("bad --latency value");
    } else if (arg == "--state") {
      o.statePath = value;
    } else if (arg == "--payload") {
      o.payloadPath = value;
    } else if (arg == "--png") {
      o.pngPath = value;
    } else if (arg == "--wire") {
      o.wirePath = value;
    } else if (arg == "--fault") {
      Fault f{};
      if (!ParseFault(value, &f)) return fail(std::string("bad --fault ") + value);
      o.faults.push_back(f);
    } else if (arg == "--load") {
      if (!ParseLoad(value, &o)) return fail(std::string("bad --load ") + value);
    } else if (arg == "--fault-channel") {
      if (!ParseChannelFault(value, &o)) return fail(std::string("bad --fault-channel ") + value);
    } else {
      return fail("unknown option " + arg);
    }
  }
  return o;
}

std::string RegistryDir(const Options& options) {
  return options.portDir.empty() ? zv::PortRegistryFolder() : options.portDir;
}

}  // namespace zvsim
