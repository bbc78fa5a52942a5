// The windows' words for what reading the settings found: a line each in
// the activity log at start, and the box of a setting that stops the tool.
#pragma once

#include <string>

namespace zv::text {

// The user's `key=` in `userFile` is not used: the machine's `machinePlace` sets it.
std::string SettingIgnoredLine(const std::string& key, const std::string& userFile, const std::string& machinePlace);
// The machine's server password at `place` may be read by every user:
// given to the server all the same (`used`, a clear value the installer
// left), or not used at all (a password file).
std::string PasswordOpenToAllLine(const std::string& place, bool used);
// The machine's server password at `place` is there but cannot be read.
std::string PasswordUnusableLine(const std::string& place);
// The user's record `own` from before the machine kept `machine` for everyone.
std::string RecordLeftBehindLine(const std::string& own, const std::string& machine);

// The box before the tool ends on a wrong setting: then the setting's line.
inline constexpr const char* kSettingsStopTool = "设置有误，工具无法启动：";

}  // namespace zv::text
