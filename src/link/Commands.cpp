/*
 * Builds test command texts by joining fixed keywords with the caller's arguments. The builders
 * keep no state and add no terminator; FrameBuffer::Format appends that when the text is framed.
 * Only voltage and current values are shortened, while channel, state and mode pass through
 * unchanged.
 */
#include "link/Commands.h"

#include <initializer_list>

namespace zv::cmd {
namespace {

// The parts are views, so they need to live only until this returns its own string.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

// The instrument reads a value of at most `width` characters.
std::string_view Cut(std::string_view value, std::size_t width) { return value.substr(0, width); }

}  // namespace

std::string OutputState(std::string_view channel, std::string_view state) {
  return Cat({":OUTPut:STATe ", channel, ",", state});
}
std::string ProtectionVoltage(std::string_view channel, std::string_view ovp) {
  // The cut drops bytes without rounding: "12.3456" goes out as "12.345".
  return Cat({":SOURCE:", channel, ":PROTECTION:VOLTAGE ", Cut(ovp, 6)});
}
std::string ProtectionCurrent(std::string_view channel, std::string_view ocp) {
  // One byte less than the voltage: "1.2345" becomes "1.234".
  return Cat({":SOURCE:", channel, ":PROTECTION:CURRENT ", Cut(ocp, 5)});
}
std::string SourceVoltage(std::string_view channel, std::string_view voltage) {
  return Cat({":SOURCE:", channel, ":VOLTAGE ", Cut(voltage, 6)});
}
std::string SourceCurrent(std::string_view channel, std::string_view current) {
  return Cat({":SOURCE:", channel, ":CURRENT ", Cut(current, 6)});
}
std::string ProtectionState(std::string_view channel, std::string_view state) {
  return Cat({":SOURCE:", channel, ":PROTECTION:STATE ", state});
}
std::string ConfigMode(std::string_view mode) { return Cat({":CONFIG:MODE ", mode}); }
std::string DisplayMode(std::string_view mode) { return Cat({":DISP:MODE ", mode}); }
std::string MeasureAll(std::string_view channel) { return Cat({":MEASure:ALL? ", channel}); }

}  // namespace zv::cmd
