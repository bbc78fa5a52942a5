// The line's shared record on a PostgreSQL server. Only the delivery thread
// of a Recorder (and `zvtool records` reading the line's record) talk to it,
// so a slow or absent server never stands in an operation's way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/Record.h"

struct pg_conn;

namespace zv::records {

class PgStore {
 public:
  // Why no connection was made: the server was not reached (network, no
  // server listening, time-out), or it answered and refused this login
  // (user, password or database wrong: SQLSTATE class 28 or 3D). The first
  // asks for a cable or a server, the second for the settings.
  enum class ConnectFailure { Unreachable, LoginRefused };

  // `url` is a postgresql:// URL or a key=value string. Its connect_timeout
  // wins when it names one; otherwise `connectTimeoutSeconds` bounds the
  // attempt (libpq counts at least 2 s). Errors never contain the password.
  // `stop` (may be null), raised, abandons an attempt in progress.
  static std::unique_ptr<PgStore> Connect(const std::string& url, int connectTimeoutSeconds, std::string* error,
                                          ConnectFailure* why = nullptr, const std::atomic<bool>* stop = nullptr);
  ~PgStore();
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;

  // Creates the tables on an empty database (safe when several stations
  // start at once) and refuses a schema newer than this tool knows.
  bool EnsureSchema(std::string* error);
  // One transaction; a row whose id is there already is skipped, so sending
  // the same rows again after a lost reply never duplicates them. When the
  // server refuses a row for its content (SQLSTATE class 22 or 23), nothing
  // of the batch is kept and *refused is that row's index; any other
  // failure (the server or the connection) leaves it empty.
  bool Insert(const std::vector<Record>& rows, std::string* error, std::optional<std::size_t>* refused = nullptr);
  std::vector<Record> Query(const Filter& filter, std::string* error);
  std::vector<Run> Runs(const std::vector<std::string>& ids, std::string* error);
  // The runs as they stand, each at its revision: a run the server has at
  // a later revision keeps it. One transaction.
  bool PutRuns(const std::vector<Run>& runs, const std::vector<std::int64_t>& revisions, std::string* error);

  // Where `serial` is taken on the line: written (or sent unconfirmed) in
  // a run other than `exceptRun`, or inside a block of the series held by
  // a record other than `holder`. *asked is false when the server did not
  // answer.
  std::optional<SerialHolder> FindSerial(const std::string& serial, const std::string& exceptRun,
                                         const std::string& holder, bool* asked, std::string* error);

  // A block of the series `prefix` for the record `holder`: `size` numbers
  // (fewer at the end of the series) from the first at or after `fromUnit`
  // that no station was handed yet. One transaction under the series'
  // row lock, so two stations drawing at once get blocks apart. Nothing
  // when the series is used up (*reached true) or the server did not answer
  // (*reached false).
  struct Block {
    int first, last;
  };
  std::optional<Block> DrawBlock(const std::string& prefix, int fromUnit, int size, const std::string& holder,
                                 const std::string& station, const std::string& operatorName, bool* reached,
                                 std::string* error);
  // The connection is gone (server stopped, network down).
  bool Broken() const;
  // For the layers above that read the line's record with queries of their
  // own (the line report); the store keeps owning it.
  pg_conn* Connection() const { return conn_; }
  // A test row's plan, verdict and measurements, in the insert's transaction.
  bool InsertTest(const Record& r, std::string* error);
  void LoadTests(std::vector<Record>& rows);

  static constexpr int kSchemaVersion = 3;

 private:
  explicit PgStore(pg_conn* conn) : conn_(conn) {}
  pg_conn* conn_;
  bool prepared_ = false;
};

}  // namespace zv::records
