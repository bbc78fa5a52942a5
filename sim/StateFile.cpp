/*
 * Builds the state text in one pass: the counters, the instrument's settings and the download's
 * progress are gathered into one JSON object and returned as a string, with nothing written to
 * disk here. Strings that may hold raw wire bytes go through WireText first, and set-points are
 * rounded to three decimals.
 */
#include "StateFile.h"

#include <cmath>

#include "platform/Json.h"

namespace zvsim {
namespace {

using zv::Json;

// Set-points to the instrument's millivolt and milliampere: a value that
// took a few operations to reach is read back as the figure that was set.
double Milli(double v) { return std::round(v * 1000) / 1000; }

// Puts what was set beside what the model delivers under "delivered"; the load goes out unrounded.
Json ChannelJson(const Instrument& instrument, int i) {
  const Channel& c = instrument.channel(i);
  const Output out = instrument.Delivered(i);
  return {{"voltage", Milli(c.voltage)},
          {"current", Milli(c.current)},
          {"ovp", Milli(c.ovp)},
          {"ocp", Milli(c.ocp)},
          {"protect", c.protect ? "ON" : "OFF"},
          {"output", c.output ? "ON" : "OFF"},
          {"tripped", c.tripped},
          {"load", instrument.bench(i).loadOhms},
          {"delivered", {{"voltage", Milli(out.voltage)}, {"current", Milli(out.current)}}}};
}

}  // namespace

std::string WireText(const std::string& bytes) {
  std::string out;
  // Unsigned, since a signed char would make bytes from 0x80 up negative and they would pass the
  // ASCII test.
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      // Two-byte UTF-8: the top two bits go here, the low six in the next byte, so 0xE9 becomes
      // 0xC3 0xA9.
      out += static_cast<char>(0xC0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string StateJson(const Counters& counters, const Instrument& instrument, const Download& download) {
  Json commands = Json::array();
  for (const std::string& c : counters.commands) commands.push_back(WireText(c));
  // Channel indexes 0 and 1 appear as CH1 and CH2. With no download kind the hash is an empty
  // string, and sha256() is not called.
  Json state = {
      {"connected", counters.connected},
      {"frames", counters.frames},
      {"dataFrames", counters.dataFrames},
      {"commands", std::move(commands)},
      {"model", WireText(instrument.model())},
      {"serial", WireText(instrument.serial())},
      {"mode", WireText(instrument.mode())},
      {"display", WireText(instrument.display())},
      {"channels", {{"CH1", ChannelJson(instrument, 0)}, {"CH2", ChannelJson(instrument, 1)}}},
      {"download",
       {{"kind", download.kindName()},
        {"active", download.active()},
        {"frames", download.frames()},
        {"bytes", download.bytes().size()},
        {"sha256", download.kind() == Download::Kind::kNone ? std::string() : download.sha256()},
        {"ended", download.ended()},
        {"stopped", download.stopped()},
        {"setfunc", download.setfunc()}}},
  };
  return zv::JsonText(state) + "\n";
}

}  // namespace zvsim
