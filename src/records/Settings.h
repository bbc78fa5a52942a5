// Where the record lives and which server takes the line's record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::records {

// The machine's data folder when it has one this user may write in (every
// account on the PC then shares the record, its series and the daily logs:
// /var/lib/zvtool, %ProgramData%\zvtool), else the user's own:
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
  // `records=` in the settings, or --records; with the machine's password
  // for the server added when the machine's settings named the server.
  std::string recordsUrl;
  std::string recordsFrom;  // where records= was read, for messages
  // `records=off`: a service bench that keeps no record (and looks no
  // serial number up); recordsUrl is then empty.
  bool recordsOff = false;
  std::string operatorName;               // `operator=`: who works at this station
  int serialBlock = kDefaultSerialBlock;  // `serial_block=`: 1 to 999
  // `records_lock_wait_ms=`: how long opening the record waits for another
  // program's lock on the file before it says the record cannot be written.
  int lockWaitMs = 5000;
  // `station=`: the station's name in the record; empty: the host name.
  std::string station;
};

// `records=` as given (settings or --records): "off" (any case) is no record.
bool IsRecordsOff(std::string_view value);

// Lines of `key=value`; blank lines and lines starting with '#' are skipped,
// as are keys this tool does not know. A missing file is no settings.
Settings LoadSettings(const std::string& path);

// One place settings are read from: its key=value pairs as read, and how
// messages name it.
struct SettingsSource {
  std::string where;
  std::vector<std::pair<std::string, std::string>> values;
  // Where a relative file that the values name is (WithFilesIn): the
  // file's own folder; "" the working directory, as libpq takes it.
  std::string folder;
};
SettingsSource ReadSettingsFile(const std::string& path);

// Where this PC's settings come from: the machine's places first (the
// installer's values, then the machine's file), the user's file last.
struct SettingsPlaces {
  std::vector<SettingsSource> machine;
  SettingsSource user;
  // The line server's password kept for the machine ("" none), given to
  // the machine's server only: never to one a user's setting names.
  std::string machinePassword;
  // The machine's CA certificate for that server (a path; "" none), its
  // sslrootcert unless the setting names one.
  std::string machineServerCa;
};

// What reading the settings found that whoever runs the tool should know,
// as data: each front end says it in its own words (the command line on
// standard error, the windows in their log).
struct SettingsNote {
  enum class Kind {
    UserValueIgnored,      // `key` in the user's `place` differs from the machine's `other`, which wins
    PasswordOpenToAll,     // the password at `place` may be read by every user (`used`: given all the same)
    PasswordUnusable,      // the password at `place` is there but cannot be used
    UserRecordLeftBehind,  // the user's own record `place` from before the machine's `other` is not read
  };
  Kind kind = Kind::UserValueIgnored;
  std::string key;
  std::string place;
  std::string other;
  bool used = false;
  // PasswordOpenToAll, PasswordUnusable: the whole line as the platform
  // says it, for the command line.
  std::string detail;
};
// The command line's line for a note.
std::string NoteText(const SettingsNote& note);

struct LayeredSettings {
  Settings settings;
  // One for each of the user's values that the machine's settings
  // override, for a password kept badly, for a record left behind.
  std::vector<SettingsNote> notes;
};

// The first place that sets a key gives its value (an empty value sets
// nothing): a machine's value wins over the user's, which only adds what
// the machine's places leave unset.
LayeredSettings LayerSettings(const SettingsPlaces& places);

// This PC's places (platform/MachineFolders, the user's zvtool.conf); a
// password kept badly adds a note to *notes.
SettingsPlaces DefaultSettingsPlaces(std::vector<SettingsNote>* notes);
// The names of those places in their order, for the help.
std::vector<std::string> SettingsPlaceNames();
// LayerSettings of DefaultSettingsPlaces.
LayeredSettings LoadLayeredSettings();

// The server setting with `password` added (URL or key=value form), for a
// setting that names none of its own.
std::string WithPassword(std::string_view connection, std::string_view password);
// The same for any of libpq's connection parameters.
std::string WithParameter(std::string_view connection, std::string_view key, std::string_view value);

// The URL or key=value string with its password replaced by "***", for
// every message and log line that names the server.
std::string MaskPassword(std::string_view connection);

// The server setting with each relative file it names (sslrootcert, the
// server's certificate authority, and sslcrl, sslcrldir, sslcert, sslkey)
// taken in `folder`, the folder of the settings file that gave it, where
// libpq would look in the working directory. Everything else as it was.
std::string WithFilesIn(std::string_view connection, std::string_view folder);

}  // namespace zv::records
