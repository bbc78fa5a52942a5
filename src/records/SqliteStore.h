// The station's own record: an SQLite file that needs no set-up. It is the
// record when no shared server is configured, and the holding place for rows
// the shared server has not taken yet.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/RowData.h"

struct sqlite3;

namespace zv::records {

class SqliteStore {
 public:
  // Opens (creating file, folders and schema as needed). nullptr and *error
  // set when the file cannot be opened or has a newer schema than this tool.
  // `busyWait`: how long SQLite itself waits for another writer's lock in
  // each round before the store pauses and tries again.
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string* error,
                                           std::chrono::milliseconds busyWait = std::chrono::milliseconds(5000));
  ~SqliteStore();
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // Commits one row in a transaction of its own. `pending` marks it as owed
  // to the shared server. Another process holding the file makes this wait,
  // not fail; false only for a real fault (disk full, file gone read-only).
  bool Add(const RowData& row, bool pending, std::string* error);
  // The row of an operation that has begun, marked as this process's (`owner`):
  // until Add ends it, it reads "interrupted", so one whose process dies
  // (power cut, kill -9) stays in the record as such.
  bool Begin(const RowData& row, long owner, std::string* error);
  // A begun row that turned out to be no operation.
  bool Discard(const std::string& id, std::string* error);
  // Begun rows whose process no longer runs (`runs` says) are ended as they
  // stand, owed to the shared server when `owed`.
  bool AdoptAbandoned(const std::function<bool(long)>& runs, bool owed, std::string* error);

  std::vector<RowData> Query(const Filter& filter, std::string* error);

  // Writes to the file once, as every row will: false, with SQLite's own
  // reason, when it cannot (read-only file or folder, a full disk, a size
  // limit). Another program's lock is waited for up to `wait`; `onWait` is
  // called once as that wait begins.
  bool Probe(std::chrono::milliseconds wait, const std::function<void()>& onWait, std::string* error);
  // The id made with this record (see RecordStore::RecordId).
  std::string RecordId();

  // A unit's run as it stands; each write is a new revision of it, owed to
  // the shared server when `pending`.
  bool PutRun(const Run& run, bool pending, long owner, std::string* error);
  std::vector<Run> Runs(const std::vector<std::string>& ids, std::string* error);
  struct PendingRun {
    std::int64_t seq, revision;
    Run run;
  };
  std::vector<PendingRun> PendingRuns(std::size_t limit, std::string* error);
  // Delivered as of `revision`: a later revision stays owed.
  bool MarkRunDelivered(std::int64_t seq, std::int64_t revision, std::string* error);

  // The row that holds `serial` (written with success first, else sent
  // unconfirmed) in a run other than `exceptRun`; nothing when none does.
  std::optional<SerialHolder> FindSerial(const std::string& serial, const std::string& exceptRun, std::string* error);
  // The series kept here (no line's server): the first unit at or after
  // `fromUnit` and after every unit handed out before; nothing (no error)
  // when that is past 999.
  std::optional<int> TakeUnit(const std::string& prefix, int fromUnit, std::string* error);
  // The blocks of the line's series this station holds: the next unit at
  // or after `fromUnit` in one of them; nothing (no error) when they are
  // used up. AddBlock keeps a block drawn from the server.
  std::optional<int> TakeFromBlock(const std::string& prefix, int fromUnit, std::string* error);
  bool AddBlock(const std::string& prefix, int first, int last, std::string* error);

  struct PendingRow {
    std::int64_t seq;  // local order of commit
    RowData row;
  };
  // The oldest rows owed to the server, in the order they were committed.
  std::vector<PendingRow> Pending(std::size_t limit, std::string* error);
  bool MarkDelivered(const std::vector<std::int64_t>& seqs, std::string* error);
  // The server refused the row for its content: it stays here, no longer owed.
  bool MarkRefused(std::int64_t seq, std::string* error);
  std::int64_t PendingCount();

  static constexpr int kSchemaVersion = 4;

 private:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  // Runs `body` inside BEGIN IMMEDIATE ... COMMIT, starting again from the
  // top whenever another process holds the lock past the busy time-out.
  template <class Body>
  bool WriteTransaction(Body&& body, std::string* error);
  bool SetPending(const std::vector<std::int64_t>& seqs, std::int64_t value, std::string* error);
  bool Put(const RowData& row, std::int64_t pending, long owner, std::string* error);
  int PutTest(const std::string& id, const TestFacts& test);
  // The plan, verdict and measurements of the test rows among `rows`.
  void LoadTests(std::vector<RowData*> rows);

  sqlite3* db_;
  std::chrono::milliseconds busyWait_{5000};
};

}  // namespace zv::records
