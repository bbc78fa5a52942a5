// Where the record is kept: every row is committed to the
// station's SQLite file before Add returns; with a shared server configured,
// a thread of its own sends the rows on in commit order, and rows the server
// could not take wait in the file (marked pending) until it can.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/RowData.h"
#include "texts/RecordText.h"

namespace zv::records {

class SqliteStore;
class PgStore;

// A unit number drawn from a series (model code and middle field).
struct SeriesDraw {
  enum class Status {
    Ok,           // `unit` is this station's to write
    UsedUp,       // the series has no number left at or after the one asked for (999 is the last)
    BlockUsedUp,  // the line's server cannot be reached and the block this station holds is used up
    Fault,        // the record could not be read or written (`error`)
  } status = Status::Fault;
  int unit = 0;
  bool fromBlock = false;  // taken from a block of the line's series
  bool newBlock = false;   // this draw took a new block from the line's server: first..last
  int blockFirst = 0, blockLast = 0;
  std::string error;
};

// Unreachable: the server was not reached (network, nothing listening,
// time-out) or lost. LoginRefused: it answered and refused the login (user,
// password or database wrong), which no cable fixes. Rows wait on the
// station in both cases. RowRefused: the server refused one row for its
// content (a data exception or an integrity rule of the line's database);
// the row stays in the station's file, owed to no one, and the rows after
// it go on. CertificateRefused: the server's certificate failed the check
// the setting asks for (sslmode=verify-ca or verify-full against sslrootcert);
// rows wait on the station.
enum class ServerEvent { Unreachable, BacklogDelivered, RowRefused, LoginRefused, CertificateRefused };

// The operator's log line for an event.
inline const char* ServerEventText(ServerEvent e) {
  switch (e) {
    case ServerEvent::Unreachable: return text::kServerUnreachable;
    case ServerEvent::LoginRefused: return text::kServerLoginRefused;
    case ServerEvent::BacklogDelivered: return text::kServerBacklogDelivered;
    case ServerEvent::RowRefused: return text::kServerRowRefused;
    case ServerEvent::CertificateRefused: return text::kServerCertificateRefused;
  }
  return "";
}

// The line's server setting as libpq reads it: a postgresql:// or
// postgres:// URL, or libpq's key=value settings (empty: no server). False,
// with the reason (the password masked), for anything else. *password: the
// setting holds a password itself.
bool CheckServerSetting(const std::string& setting, std::string* why, bool* password = nullptr);

class RecordStore {
 public:
  struct Options {
    std::string databasePath;  // the station's SQLite file
    std::string serverUrl;     // postgresql://…; empty keeps the record on this station only
    std::chrono::milliseconds retryInterval{30000};
    int connectTimeoutSeconds = 5;
    // How long the server may take over one statement before it is given
    // up (a row held up by another client's lock): the rows wait on the
    // station and go with a later try.
    std::chrono::milliseconds statementTimeout{3000};
    std::size_t batchSize = 200;
    // How long closing waits for rows still owed to a server that takes
    // them: a verb that ends right after its row would otherwise leave it
    // for the next run. Not waited for a server found out of reach. A
    // statement still under way when it ends is cancelled at the server.
    std::chrono::milliseconds closeGrace{3000};
    // Called on the delivery thread, once when the server stops taking rows
    // (again when the cause changes, unreachable or login refused), once
    // when everything kept meanwhile, or left pending by earlier runs, has
    // arrived, and once for each row it refuses. `detail` is for a trace or standard error (for a
    // refused row: its id and the server's reason); it never contains a
    // password.
    std::function<void(ServerEvent, const std::string& detail)> onServerEvent;
    // Opening writes to the record once (the probe) before anything else,
    // waiting up to `lockWait` for another program's lock on the file;
    // `onLockWait` is called once when that wait begins.
    std::chrono::milliseconds lockWait{5000};
    std::function<void()> onLockWait;
    // How many numbers of a series a station draws from the line's server
    // at a time.
    int serialBlock = 100;
  };

  static std::unique_ptr<RecordStore> Open(Options options, std::string* error);
  // False in a build without the stores (ZV_ENABLE_RECORDS off), where Open
  // always fails: a front end then keeps no record rather than report the
  // failure at every start.
  static bool Built();
  // Ends the delivery thread, after the close grace when rows are owed to a
  // server that was not found unreachable; a connection attempt in progress
  // is waited for (bounded by the connect time-out). Undelivered rows stay
  // pending.
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Any thread. Durable when it returns true; never waits for the server.
  // Text that is not UTF-8 is stored repaired (see platform/Utf8.h).
  bool Add(const RowData& row, std::string* error);
  // An operation that has begun: its row reads "interrupted" until Add
  // ends it, so a power cut or kill -9 leaves it in the record as such.
  bool Begin(const RowData& row, std::string* error);
  // A begun row that turned out to be no operation.
  bool Discard(const std::string& id, std::string* error);
  std::vector<RowData> Query(const Filter& filter, std::string* error);
  // What the records view reads: the line's server when one is configured
  // and `askLine` (every station's rows), else this station's record.
  // *fromLine says which answered; *lineError why the line did not.
  // Any thread. `cancel` (may be null), once raised and followed by
  // CutViewReadsShort(), gives up the line's part at once.
  std::vector<RowData> Read(const Filter& filter, bool askLine, bool* fromLine, std::string* lineError,
                            std::string* error, const std::atomic<bool>* cancel = nullptr);
  // The runs of those rows, from where they were read.
  std::vector<Run> ReadRuns(const std::vector<std::string>& ids, bool fromLine, std::string* error,
                            const std::atomic<bool>* cancel = nullptr);
  // A view that is going: its read of the line's server under way (a
  // connection attempt or a statement) is given up now rather than at its
  // time-out. Raise the read's `cancel` first.
  void CutViewReadsShort() { viewStop_ = true; }
  // Where the record is kept: the station's file, and the line's server
  // setting (empty: none), for readers of their own (the line report).
  const std::string& DatabasePath() const { return options_.databasePath; }
  const std::string& ServerSetting() const { return options_.serverUrl; }

  // A unit's run as it stands (its begin, its identity once written, its
  // end): kept here, and owed to the server until it has the latest.
  bool PutRun(const Run& run, std::string* error);
  std::vector<Run> Runs(const std::vector<std::string>& ids, std::string* error);
  // This record's own id (made with the file): whose blocks of the line's
  // series are whose, also for two accounts or two records on one machine.
  const std::string& RecordId() const { return recordId_; }

  // Where `serial` is taken, written (or sent unconfirmed) in a run other
  // than `exceptRun`, or inside another station's block of the line's
  // series: this station's record first, then the line's server when one
  // is configured. Any thread; waits for the server at most its connect
  // time-out.
  SerialLookUp LookUpSerial(const std::string& serial, const std::string& exceptRun);
  // The next unit number of the series `prefix` (model code and middle
  // field) at or after `fromUnit`: without a server from the series kept
  // here, shared by every tool that writes this record; with one, from the
  // block this station holds, drawing a new block (Options::serialBlock
  // numbers) from the server when it is used up.
  SeriesDraw DrawUnit(const std::string& prefix, int fromUnit, const std::string& station,
                      const std::string& operatorName);

  std::int64_t PendingCount();
  // A line's server is configured: rows are owed to it.
  bool HasServer() const { return !options_.serverUrl.empty(); }
  // Until nothing is owed to the server (true) or `timeout` passes (false).
  bool WaitDelivered(std::chrono::milliseconds timeout);
  // The same, and true as well once the last try found the server out of
  // reach or refusing the login: waiting longer brings no row there.
  bool WaitSettled(std::chrono::milliseconds timeout);

 private:
  // `backlog`: rows of earlier runs wait for the server.
  RecordStore(Options options, std::unique_ptr<SqliteStore> local, std::unique_ptr<SqliteStore> delivery, bool backlog);
  void DeliveryLoop();
  // The line's server for delivery, its schema in place; null when it
  // cannot be had (*down says whether it refused the login).
  std::unique_ptr<PgStore> ConnectServer(ServerEvent* down, std::string* error);
  // The line's server for look-ups and draws (under lineMutex_); null when it cannot be reached.
  PgStore* Line(std::string* error);
  // The line's server for the records view (under viewMutex_), its
  // statements bounded by the statement time-out: a window's thread reads
  // it, and a held-up read must not hang the window.
  PgStore* ViewLine(std::string* error);
  void Wake();
  // Under viewMutex_: viewStop_ for a read that begins.
  void ArmViewStop(const std::atomic<bool>* cancel);

  const Options options_;
  std::mutex localMutex_;  // guards local_ (Add and Query from any thread)
  std::unique_ptr<SqliteStore> local_;
  std::unique_ptr<SqliteStore> delivery_;  // the delivery thread's own connection
  std::string recordId_;

  std::mutex lineMutex_;  // guards line_: look-ups and draws of the job threads
  std::unique_ptr<PgStore> line_;
  std::mutex viewMutex_;  // guards viewLine_: the records view's reads
  std::unique_ptr<PgStore> viewLine_;
  // Raised: the view's line read under way gives up (set again by each
  // read, from the tool leaving and the read's own cancel).
  std::atomic<bool> viewStop_{false};

  std::mutex mutex_;
  std::condition_variable wake_, idleChanged_;
  bool stop_ = false;
  std::atomic<bool> leaving_{false};  // stop_, for a connection attempt to look at
  bool work_ = false;                 // a row was added since the thread last looked
  bool idle_ = false;                 // the thread found nothing pending
  bool unreachable_ = false;          // the last try to deliver found no server
  const bool backlog_;                // earlier runs left rows pending: their arrival is news
  std::thread thread_;
};

}  // namespace zv::records
