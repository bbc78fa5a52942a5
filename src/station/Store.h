// What the station remembers across runs: its slots and its setup,
// one small text file in the user's configuration folder.
#pragma once

#include <string>
#include <vector>

namespace zv::station {

struct Setup {
  std::string firmwarePath;
  std::string picturePath;  // empty: no boot screen
  bool writeSerial = false;
  std::string model;         // e.g. "ZV4001"
  std::string middle;        // 4 characters
  std::string firstUnit;     // 3 digits: the next unit number
  std::string testPlanPath;  // empty: no functional test
  bool operator==(const Setup&) const = default;
};

struct StoredSlot {
  bool byUsbSerial = false;
  std::string key;   // the adapter's USB serial number, or the port path
  std::string path;  // where it was last seen
};

struct StoredStation {
  Setup setup;
  bool autoStart = false;
  std::vector<StoredSlot> slotList;
};

// station.conf in the machine's data folder when the PC has one
// (/var/lib/zvtool, %ProgramData%\\zvtool), else
// $XDG_CONFIG_HOME/zvtool/station.conf, else ~/.config/zvtool/station.conf
// (%APPDATA%\\zvtool\\station.conf on Windows).
std::string DefaultStorePath();

// A missing or unreadable file gives the empty station.
StoredStation LoadStation(const std::string& path);
// Written whole to a temporary file and renamed over the old one, so a
// crash never leaves half a file. False when it could not be written.
bool SaveStation(const std::string& path, const StoredStation& station);

}  // namespace zv::station
