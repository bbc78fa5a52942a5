// The line's shared record on a PostgreSQL server. Only the delivery thread
// of a RecordStore (and `zvtool records` reading the line's record) talk to it,
// so a slow or absent server never stands in an operation's way.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/RowData.h"

struct pg_conn;
struct pg_result;

namespace zv::records {

class PgStore {
 public:
  // Why no connection was made: the server was not reached (network, no
  // server listening, time-out), or it answered and refused this login
  // (user, password or database wrong: SQLSTATE class 28 or 3D), or its
  // certificate failed the check the setting asks for (sslmode verify-ca or
  // verify-full: signed by no authority in sslrootcert, issued for another
  // host name, or no sslrootcert to check it with). The first asks for a
  // cable or a server, the others for the settings or the certificates.
  enum class ConnectFailure { Unreachable, LoginRefused, CertificateRefused };

  // `url` is a postgresql:// URL or a key=value string. Its connect_timeout
  // wins when it names one; otherwise `connectTimeoutSeconds` bounds the
  // attempt (libpq counts at least 2 s). Errors never contain the password.
  // `stop` (may be null), raised, abandons an attempt in progress.
  static std::unique_ptr<PgStore> Connect(const std::string& url, int connectTimeoutSeconds, std::string* error,
                                          ConnectFailure* why = nullptr, const std::atomic<bool>* stop = nullptr);
  ~PgStore();
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;

  // Bounds every statement from here on: the server gives one up after
  // `timeout` (its statement_timeout: a row held up by another client's
  // lock), and this side a moment later should the server not answer at
  // all; `stop` (may be null), raised, gives it up at once. A statement
  // given up is cancelled at the server (PQcancel), and the connection is
  // Broken() from then on. Without it a statement waits for its reply.
  bool Bound(std::chrono::milliseconds timeout, const std::atomic<bool>* stop, std::string* error);

  // Creates the tables on an empty database (safe when several stations
  // start at once) and refuses a schema newer than this tool knows.
  bool EnsureSchema(std::string* error);
  // One transaction; a row whose id is there already is skipped, so sending
  // the same rows again after a lost reply never duplicates them. When the
  // server refuses a row for its content (SQLSTATE class 22 or 23), nothing
  // of the batch is kept and *refused is that row's index; any other
  // failure (the server or the connection) leaves it empty.
  bool Insert(const std::vector<RowData>& rows, std::string* error, std::optional<std::size_t>* refused = nullptr);
  std::vector<RowData> Query(const Filter& filter, std::string* error);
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
  // The connection is gone (server stopped, network down), or a statement
  // on it was given up.
  bool Broken() const;
  // For the layers above that read the line's record with queries of their
  // own (the line report); the store keeps owning it.
  pg_conn* Connection() const { return conn_; }
  // A test row's plan, verdict and measurements, in the insert's transaction.
  bool InsertTest(const RowData& r, std::string* error);
  void LoadTests(std::vector<RowData>& rows);

  // Checks a line's server setting as libpq would read it: a postgresql://
  // or postgres:// URL, or libpq's key=value settings. False with the
  // reason (no password in it) otherwise. *password: it names a password.
  static bool CheckSetting(const std::string& setting, std::string* why, bool* password = nullptr);

  static constexpr int kSchemaVersion = 3;

 private:
  explicit PgStore(pg_conn* conn) : conn_(conn) {}
  // The result of a statement that PQsend* started (`sent`), within the
  // bound; null when it failed or was given up (*error says why).
  pg_result* Await(bool sent, const std::string& what, std::string* error);
  bool Exec(const char* sql, const std::string& what, std::string* error);
  // PQexecParams within the bound (`types`: libpq's Oid).
  pg_result* ExecParams(const char* sql, int n, const unsigned int* types, const char* const* values,
                        const int* lengths, const int* formats, int resultFormat);
  // The connection's last error, or why the statement was given up.
  std::string Why() const;

  pg_conn* conn_;
  bool prepared_ = false;
  bool abandoned_ = false;  // a statement was given up: the connection is unusable
  std::string why_;         // why the last statement failed without a result
  std::chrono::milliseconds timeout_{0};
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace zv::records
