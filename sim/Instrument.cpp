#include "Instrument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

namespace zvsim {
namespace {

// Replies start with R and end with LF, these two included.
const std::string kSuccess = "Rexecu success\n";
const std::string kError = "Rexecu error\n";

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A plain decimal, optionally followed by its unit ("5V"), as an instrument
// reads it. strtod alone would also take "nan", "inf" and hex.
std::optional<double> ParseValue(const std::string& s, char unit) {
  // Digits are counted apart from the position, so "." alone fails while ".5" and "5." pass. A
  // minus sign is no digit, so negative values fail too and the caller need check only the upper
  // limit.
  std::size_t i = 0, digits = 0;
  if (i < s.size() && s[i] == '+') ++i;
  std::size_t start = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  std::string number = s.substr(start, i - start);
  if (i < s.size() && std::toupper(static_cast<unsigned char>(s[i])) == unit) ++i;
  if (i != s.size()) return std::nullopt;
  return std::strtod(number.c_str(), nullptr);
}

int ChannelIndex(const std::string& s) {
  std::string u = Upper(s);
  if (u == "CH1") return 0;
  if (u == "CH2") return 1;
  return -1;
}

std::optional<bool> OnOff(const std::string& s) {
  std::string u = Upper(s);
  if (u == "ON") return true;
  if (u == "OFF") return false;
  return std::nullopt;
}

std::string Format3(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

}  // namespace

// In the order voltage, current, ovp, ocp; each protection limit lies 10% above its set-point
// limit.
ModeLimits Instrument::LimitsOf(const std::string& mode) {
  if (mode == "SERIES") return {60.0, 3.0, 66.0, 3.3};
  if (mode == "PARALLEL") return {30.0, 6.0, 33.0, 6.6};
  return {30.0, 3.0, 33.0, 3.3};  // INDEPEND and TRACK
}

bool Instrument::SetMode(const std::string& arg) {
  std::string m = Upper(arg);
  if (m != "INDEPEND" && m != "SERIES" && m != "PARALLEL" && m != "TRACK") return false;
  mode_ = m;
  // A narrower mode cannot keep a set-point it would refuse.
  ModeLimits l = LimitsOf(mode_);
  // Lowered values stay lowered: 50 V set in SERIES becomes 30 V in INDEPEND and is still 30 V
  // back in SERIES.
  for (Channel& c : channels_) {
    c.voltage = std::min(c.voltage, l.voltage);
    c.current = std::min(c.current, l.current);
    c.ovp = std::min(c.ovp, l.ovp);
    c.ocp = std::min(c.ocp, l.ocp);
  }
  return true;
}

Output Instrument::Delivered(int i) const {
  const Channel& c = channels_[std::size_t(i)];
  const ChannelSetup& b = bench_[std::size_t(i)];
  if (!c.output || b.fault != ChannelFault::kNone) return {};
  // Constant voltage until the load would draw more than the current
  // set-point, constant current beyond. A unit off its calibration
  // delivers its gain times the set-point.
  const double v = std::min(c.voltage * b.gain, c.current * b.loadOhms);
  return {v, v / b.loadOhms};
}

void Instrument::Protect() {
  for (int i = 0; i < 2; ++i) {
    Channel& c = channels_[std::size_t(i)];
    if (!c.output || !c.protect) continue;
    Output out = Delivered(i);
    // A small tolerance keeps a set-point equal to its limit from tripping
    // on its binary rounding.
    if (out.voltage > c.ovp + 1e-9 || out.current > c.ocp + 1e-9) {
      c.output = false;
      c.tripped = true;
    }
  }
}

std::string Instrument::Measure(const std::string& arg) const {
  int ch = ChannelIndex(arg);
  if (ch < 0 || bench_[std::size_t(ch)].fault == ChannelFault::kDead) return kError;
  Output out = Delivered(ch);
  return "RCH" + std::to_string(ch + 1) + ":V=" + Format3(out.voltage) + ",I=" + Format3(out.current) +
         ",P=" + Format3(out.voltage * out.current) + "\n";
}

std::string Instrument::Execute(const std::string& text) {
  std::size_t space = text.find(' ');
  std::string head = Upper(text.substr(0, space));
  std::string arg = space == std::string::npos ? std::string() : text.substr(space + 1);
  std::string reply = Command(head, arg);
  Protect();
  return reply;
}

std::string Instrument::Command(const std::string& head, const std::string& arg) {
  if (head == "*IDN?" && arg.empty()) {
    return "R" + (model_.empty() ? std::string("ZVSIM") : model_) + "," +
           (serial_.empty() ? std::string("0") : serial_) + ",1.0\n";
  }
  if (head == ":CONFIG:MODE") return SetMode(arg) ? kSuccess : kError;
  if (head == ":DISP:MODE") {
    std::string d = Upper(arg);
    if (d != "WAVE" && d != "NORMAL") return kError;
    display_ = d;
    return kSuccess;
  }
  if (head == ":MEASURE:ALL?") return Measure(arg);
  if (head == ":OUTPUT:STATE") {
    std::size_t comma = arg.find(',');
    if (comma == std::string::npos) return kError;
    int ch = ChannelIndex(arg.substr(0, comma));
    auto on = OnOff(arg.substr(comma + 1));
    if (ch < 0 || !on || bench_[std::size_t(ch)].fault == ChannelFault::kDead) return kError;
    channels_[std::size_t(ch)].output = *on;
    // Switched on again, a tripped output starts afresh.
    if (*on) channels_[std::size_t(ch)].tripped = false;
    return kSuccess;
  }

  // :SOURCE:CHn:<what>
  const std::string source = ":SOURCE:";
  if (head.compare(0, source.size(), source) != 0 || head.size() < source.size() + 4) return kError;
  int ch = ChannelIndex(head.substr(source.size(), 3));
  if (ch < 0 || head[source.size() + 3] != ':') return kError;
  if (bench_[std::size_t(ch)].fault == ChannelFault::kDead) return kError;
  std::string what = head.substr(source.size() + 4);
  Channel& c = channels_[std::size_t(ch)];
  if (what == "PROTECTION:STATE") {
    auto on = OnOff(arg);
    if (!on) return kError;
    c.protect = *on;
    return kSuccess;
  }
  ModeLimits l = LimitsOf(mode_);
  struct Setting {
    const char* name;
    char unit;
    double limit;
    double Channel::*field;
  };
  const Setting settings[] = {
      {"VOLTAGE", 'V', l.voltage, &Channel::voltage},
      {"CURRENT", 'A', l.current, &Channel::current},
      {"PROTECTION:VOLTAGE", 'V', l.ovp, &Channel::ovp},
      {"PROTECTION:CURRENT", 'A', l.ocp, &Channel::ocp},
  };
  for (const Setting& s : settings) {
    if (what != s.name) continue;
    auto v = ParseValue(arg, s.unit);
    // A small tolerance keeps "3.3" from failing on its binary rounding.
    if (!v || *v > s.limit + 1e-9) return kError;
    c.*s.field = *v;
    return kSuccess;
  }
  return kError;
}

bool Instrument::WriteInfo(const std::string& text) {
  // Exactly three words are accepted, and they go into locals first, so a bad frame leaves the old
  // model and serial in place.
  std::istringstream in(text);
  std::string keyword, model, serial, extra;
  if (!(in >> keyword >> model >> serial) || (in >> extra)) return false;
  model_ = model;
  serial_ = serial;
  return true;
}

}  // namespace zvsim
