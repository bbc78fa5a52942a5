// The places this PC keeps for every account: the machine's settings, the
// line server's password kept for the machine, and the folder of the
// shared record, daily logs and station slots.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

// The machine's settings file: /etc/zvtool/zvtool.conf on Linux,
// %ProgramData%\zvtool\zvtool.conf on Windows. (On Linux $ZV_MACHINE_ROOT,
// an absolute path, stands in for / so that tests never touch the real one.)
std::string MachineSettingsFile();

// The machine's data folder, or "" when this PC has none this user may
// write in: on Linux /var/lib/zvtool, which the package makes for the
// group zvtool (files made there stay writable by the group); on Windows
// %ProgramData%\zvtool, made when missing so that every user may change
// what is in it.
std::string MachineDataFolder();

// Settings that the installer left for the machine outside the file: on
// Windows the string and number values of HKLM\SOFTWARE\zvtool, by name
// (the password's values excepted); none on Linux.
struct InstalledValues {
  std::string where;  // how the messages name the place
  std::vector<std::pair<std::string, std::string>> values;
};
InstalledValues InstalledMachineSettings();

// The line server's password kept for the machine: on Linux the first line
// of /etc/zvtool/password (readable by root and the group zvtool only; a
// file every user may read is not used), on Windows a value of
// HKLM\SOFTWARE\zvtool encrypted for this PC (DPAPI, machine scope).
struct MachineSecret {
  bool found = false;
  std::string value;       // never printed
  std::string where;       // how the messages name the place
  std::string problem;     // why a password that is there is not used, or how it is kept badly
  bool openToAll = false;  // that problem: every user of the PC may read it
};
MachineSecret MachineServerPassword();
// Where that password is kept, for the help.
std::string MachinePasswordPlace();

// The CA certificate the line's server is checked against for the
// machine's records= (libpq's sslrootcert, which is otherwise per user):
// /etc/zvtool/root.crt, %ProgramData%\zvtool\root.crt.
std::string MachineServerCaFile();

// Makes the machine's places ready, as the installer does once as
// administrator: on Windows the shared data folder; `password`, when not
// empty, kept as MachineServerPassword reads it (Windows: encrypted for the
// machine; Linux: the password file, mode 0640, group zvtool); on Windows
// also a clear HKLM\SOFTWARE\zvtool records_password put there by hand,
// encrypted and the clear value removed. *done says what was done, a line
// each. false with *why when a step could not be done.
bool PrepareMachine(std::string_view password, std::vector<std::string>* done, std::string* why);

}  // namespace zv
