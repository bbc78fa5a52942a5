// What a front end keeps while it runs operations: each operation in
// progress with the log lines it produced, the model and serial number known
// for each port in this run, the daily log file, and the record that takes
// each operation's row when it ends. Any thread (the command line ends the
// operations of several ports on their own threads).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "records/DailyLog.h"
#include "records/Record.h"
#include "records/Recorder.h"

namespace zv::records {

struct UsbIds {
  std::string vendor, product, serial;
};

struct JournalConfig {
  std::string databasePath;  // the station's SQLite file; empty: no record
  std::string logDir;        // the daily log files; empty: none
  std::string serverUrl;     // the line's server; empty: none
  std::string station;       // this machine's host name
  // How long closing waits for rows still owed to the server; a front end
  // that waited for them itself gives none.
  std::chrono::milliseconds closeGrace{5000};
};

// Where the front ends keep the record: the station's file and daily logs
// in their default places, and `serverUrl`. In a build without the stores
// (Recorder::Built() false) nothing: no file, no daily log, no server.
JournalConfig DefaultJournalConfig(std::string serverUrl, std::string station);

class Journal {
 public:
  // Always a journal: when the record cannot be opened, *error says why and
  // the journal keeps the daily log only (the tool works on regardless).
  static std::unique_ptr<Journal> Open(const JournalConfig& config, std::string* error);

  // Either part may be absent: a front end that could not open the record
  // still keeps the daily log, and the other way round.
  Journal(std::unique_ptr<Recorder> recorder, std::unique_ptr<DailyLog> daily, std::string station);

  using Handle = std::uint64_t;
  Handle Begin(Operation op, const std::string& port, UsbIds usb = {});
  // For a transfer: what was sent.
  void SetFile(Handle h, std::string name, std::optional<std::int64_t> size, std::string sha256);
  void SetFrames(Handle h, std::int64_t sent, std::int64_t acked);
  // One activity-log line: to the daily file and into every operation in
  // progress on `port` (all of them when `port` is empty).
  void Log(std::string_view line, std::string_view port = {});
  // The same, into the given operations only (handles no longer in progress,
  // and 0, are passed over): a front end that shares the journal keeps its
  // lines out of the others' rows, even of an operation on the same port.
  void LogInto(std::string_view line, std::initializer_list<Handle> rows);
  // A line of no operation's (a unit's release), to the daily file only,
  // under its port.
  void LogFor(std::string_view line, const std::string& port);
  // The model and serial number last written to, or read from, `port`.
  void NoteUnit(const std::string& port, std::string model, std::string serial);
  // The row goes to the record; false (and *error) when it could not be kept.
  bool End(Handle h, Outcome outcome, std::string* error = nullptr);
  // Drops an operation that turned out to be none (nothing was tried).
  void Abandon(Handle h);
  bool InProgress(Handle h);

  Recorder* record() { return recorder_.get(); }

  // Who hears that the server was lost or the backlog delivered: called on
  // the delivery thread, so a window posts it to its own thread. Several
  // front ends may share a journal (the main window and the station it
  // opened), and each hears every event. A listener is removed, by the id
  // it was given, before it goes; once removed it is no longer called.
  using ServerListener = std::function<void(ServerEvent, const std::string& detail)>;
  int AddServerListener(ServerListener listener);
  void RemoveServerListener(int id);

 private:
  struct Relay {
    std::mutex mutex;
    std::map<int, ServerListener> listeners;
    int next = 1;
  };
  // Before recorder_: the delivery thread that calls it ends first.
  std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<DailyLog> daily_;
  const std::string station_;
  std::mutex mutex_;
  Handle next_ = 1;
  std::map<Handle, Record> open_;
  std::map<std::string, std::pair<std::string, std::string>> units_;  // port -> model, serial
  // A daily file's line: its port and the unit's serial number where known.
  std::string DailyLine(std::string_view line, const std::string& port) const;
};

}  // namespace zv::records
