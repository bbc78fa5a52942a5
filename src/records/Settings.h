// Where the record lives and which server takes the line's record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::records {

// $XDG_DATA_HOME/zvtool, else ~/.local/share/zvtool (%LOCALAPPDATA%\zvtool
// on Windows).
std::string DefaultDataDir();
std::string DefaultDatabasePath();  // DefaultDataDir()/records.sqlite
// $XDG_CONFIG_HOME/zvtool/zvtool.conf, else ~/.config/zvtool/zvtool.conf
// (%APPDATA%\zvtool\zvtool.conf on Windows).
std::string DefaultSettingsPath();

// How many numbers a station draws from the line's series at a time.
inline constexpr int kDefaultSerialBlock = 100;

struct Settings {
  std::string recordsUrl;  // `records=` in the settings file, or --records
  // `records=off`: a service bench that keeps no record (and looks no
  // serial number up); recordsUrl is then empty.
  bool recordsOff = false;
  std::string operatorName;               // `operator=`: who works at this station
  int serialBlock = kDefaultSerialBlock;  // `serial_block=`: 1 to 999
  // `records_lock_wait_ms=`: how long opening the record waits for another
  // program's lock on the file before it says the record cannot be written.
  int lockWaitMs = 5000;
};

// `records=` as given (settings or --records): "off" (any case) is no record.
bool IsRecordsOff(std::string_view value);

// Lines of `key=value`; blank lines and lines starting with '#' are skipped,
// as are keys this tool does not know. A missing file is no settings.
Settings LoadSettings(const std::string& path);

// The URL or key=value string with its password replaced by "***", for
// every message and log line that names the server.
std::string MaskPassword(std::string_view connection);

}  // namespace zv::records
