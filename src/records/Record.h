// The production record as a front end keeps it while it runs operations:
// each operation in progress with the log lines it produced, the unit's run
// on each port (its id, operator and, once written, its model and serial
// number), the log file, and the store that takes each operation's row when
// it ends.
// Any thread (the command line ends the operations of several ports on
// their own threads).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/LogFile.h"
#include "records/RecordStore.h"
#include "records/RowData.h"
#include "records/Settings.h"

namespace zv::records {

struct UsbIds {
  std::string vendor, product, serial;
};

struct RecordConfig {
  std::string databasePath;  // the station's SQLite file; empty: no record
  std::string logDir;        // the daily log files; empty: none
  std::string serverUrl;     // the line's server; empty: none
  std::string station;       // the settings' station=, else this machine's host name
  // How long closing waits for rows still owed to the server; a front end
  // that waited for them itself gives none.
  std::chrono::milliseconds closeGrace{3000};
  // `records=off`: a service bench keeps no record and looks no number up.
  bool off = false;
  std::string operatorName{};  // the settings' `operator=`, until a front end sets another
  int serialBlock = 100;       // numbers drawn from the line's series at a time
  // Opening waits this long for another program's lock on the file, and
  // calls onLockWait once as the wait begins (a front end says what it
  // waits for; any thread).
  std::chrono::milliseconds lockWait{5000};
  std::function<void()> onLockWait{};
};

// Whether the rows of this tool are kept.
enum class RecordState {
  Kept,        // the record was opened and written to (the probe)
  Off,         // records=off, or a build without the stores: nothing is recorded, no number looked up
  Unwritable,  // the record cannot be written (Record::Problem says why): no transfer or serial write starts
};

// Where the front ends keep the record: the station's file and daily logs
// in their default places, and `serverUrl`. In a build without the stores
// (RecordStore::Built() false) nothing: no file, no daily log, no server.
RecordConfig DefaultRecordConfig(std::string serverUrl, std::string station);
// The same from the settings file (records=, operator=, serial_block=),
// `serverUrl` (--records, when given) taking the place of records=:
// "off" there too keeps no record.
RecordConfig RecordConfigFrom(const Settings& settings, const std::optional<std::string>& serverUrl,
                              std::string station);

class Record {
 public:
  // Always a record: when its store cannot be opened or written, *error
  // says why (SQLite's own words) and the record keeps the daily log only,
  // in state Unwritable: connect and the console work on, unrecorded; a
  // transfer or a serial write does not start.
  static std::unique_ptr<Record> Open(const RecordConfig& config, std::string* error);

  // Either part may be absent: a front end that could not open the record
  // still keeps the daily log, and the other way round. Without a store
  // the state is Off unless `problem` says why there is none (Unwritable).
  Record(std::unique_ptr<RecordStore> store, std::unique_ptr<LogFile> logFile, std::string station,
         std::string problem = {});
  // Runs still open (a window closed while connected) end here, as they stand.
  ~Record();
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  RecordState State() const { return state_; }
  // Why the record cannot be written (SQLite's words), in state Unwritable.
  const std::string& Problem() const { return problem_; }
  // Look-ups and the series: its store, when it keeps one.
  RecordStore* Keeping() { return state_ == RecordState::Kept ? store_.get() : nullptr; }
  const std::string& Station() const { return station_; }

  // The operator whose name the runs begun from now on keep (a badge scan
  // into the window's field, --operator, the settings' operator=), without
  // the blanks around it.
  void SetOperator(std::string name);
  std::string Operator() const;
  int SerialBlock() const { return serialBlock_; }

  // A unit's run on `port` begins at its connect: its id goes into every row
  // begun on the port until the run ends. An earlier run still open there
  // ends first (interrupted): nothing of an earlier unit carries over.
  std::string BeginRun(const std::string& port, UsbIds usb = {});
  // The run on `port` ends: released (Success), its port lost (PortLost), or
  // a failed connect (its outcome). Nothing when none is open.
  void EndRun(const std::string& port, Outcome how);
  // The run open on `port`; empty when none is.
  std::string RunOf(const std::string& port);

  using Handle = std::uint64_t;
  // `ofRun` false: a row of no unit and no run, though it names the port
  // (a file refused before anything was sent).
  Handle Begin(Operation op, const std::string& port, UsbIds usb = {}, bool ofRun = true);
  // For a transfer: what was sent.
  void SetFile(Handle h, std::string name, std::optional<std::int64_t> size, std::string sha256);
  // For a test: its plan, verdict and measurements.
  void SetTest(Handle h, TestFacts test);
  void SetFrames(Handle h, std::int64_t sent, std::int64_t acked);
  // One activity-log line: to the daily file and into every operation in
  // progress on `port` (all of them when `port` is empty).
  void Log(std::string_view line, std::string_view port = {});
  // The same, into the given operations only (handles no longer in progress,
  // and 0, are passed over): a front end that shares the record keeps its
  // lines out of the others' rows, even of an operation on the same port.
  void LogInto(std::string_view line, std::initializer_list<Handle> rows);
  // A line of no operation's (a unit's release), to the daily file only,
  // under its port.
  void LogFor(std::string_view line, const std::string& port);
  // The model and serial number the instrument on `port` accepted: the run
  // open there answers to them from now on, with every row it wrote and
  // writes. Nothing without a run.
  void NoteUnit(const std::string& port, std::string model, std::string serial);
  // A serial row's own number, which the unit holds, or may hold (`held`:
  // confirmed, or sent and never answered).
  void SetSerial(Handle h, std::string model, std::string serial, bool held);
  // The row goes to the record; false (and *error) when it could not be kept.
  bool End(Handle h, Outcome outcome, std::string* error = nullptr);
  // Drops an operation that turned out to be none (nothing was tried).
  void Abandon(Handle h);
  bool InProgress(Handle h);

  RecordStore* store() { return store_.get(); }

  // Who hears that the server was lost or the backlog delivered: called on
  // the delivery thread, so a window posts it to its own thread. Several
  // front ends may share a record (the main window and the station it
  // opened), and each hears every event. A listener is removed, by the id
  // it was given, before it goes; once removed it is no longer called.
  // What was said while no one listened (the delivery thread starts with
  // the record, before a front end listens) goes to the next listener.
  using ServerListener = std::function<void(ServerEvent, const std::string& detail)>;
  int AddServerListener(ServerListener listener);
  void RemoveServerListener(int id);

 private:
  struct Relay {
    std::mutex mutex;
    std::map<int, ServerListener> listeners;
    std::vector<std::pair<ServerEvent, std::string>> unheard;
    int next = 1;
  };
  // Before store_: the delivery thread that calls it ends first.
  std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
  std::unique_ptr<RecordStore> store_;
  std::unique_ptr<LogFile> logFile_;
  const std::string station_;
  mutable std::mutex mutex_;
  Handle next_ = 1;
  std::map<Handle, RowData> open_;
  std::map<std::string, Run> runs_;  // port -> the run open there
  RecordState state_ = RecordState::Off;
  std::string problem_;
  std::string operator_;
  int serialBlock_ = 100;
  // The run's row as it stands, to the record (errors go with the rows').
  void PutRun(const Run& run);
  // A daily file's line: its port and the unit's serial number where known.
  std::string DailyLine(std::string_view line, const std::string& port) const;
};

}  // namespace zv::records
