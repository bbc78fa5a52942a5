// Texts of the instrument's test commands, before framing. Arguments are
// the bytes that go on the wire; the value arguments are cut to the width
// the instrument's parser takes (six characters, five for an OCP value).
#pragma once

#include <string>
#include <string_view>

namespace zv::cmd {

std::string OutputState(std::string_view channel, std::string_view state);
std::string ProtectionVoltage(std::string_view channel, std::string_view ovp);
std::string ProtectionCurrent(std::string_view channel, std::string_view ocp);
std::string SourceVoltage(std::string_view channel, std::string_view voltage);
std::string SourceCurrent(std::string_view channel, std::string_view current);
std::string ProtectionState(std::string_view channel, std::string_view state);
std::string ConfigMode(std::string_view mode);
std::string DisplayMode(std::string_view mode);
std::string MeasureAll(std::string_view channel);

}  // namespace zv::cmd
