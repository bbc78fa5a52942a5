// The production record's cost: 10,000 rows written to the station's SQLite
// file and to a PostgreSQL server, and what one row adds to the operation
// that ends with it (the time Add takes on the caller's thread).
//   RecordsBench [ROWS]                        SQLite only
//   scripts/with-postgres RecordsBench [ROWS]  also the throw-away server
//                                              (ZV_PG_FSYNC=on for a durable one)
// A server URL in ZV_TEST_PG_URL is used as it is; its database gets the
// tables zvtool_records and zvtool_schema if it has none.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/PgStore.h"
#include "records/RecordStore.h"
#include "support/RecordsFixture.h"

namespace {

using namespace zv::records;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct AddFigures {
  double totalMs;
  std::vector<double> perRow;
};

AddFigures WriteRows(RecordStore& rec, int rows) {
  AddFigures f{0, {}};
  f.perRow.reserve(std::size_t(rows));
  auto start = Clock::now();
  for (int n = 0; n < rows; ++n) {
    RowData r = zvtest::FullRow(Operation::Firmware, Outcome::Success, n);
    auto t0 = Clock::now();
    std::string error;
    if (!rec.Add(r, &error)) {
      std::fprintf(stderr, "RecordsBench: %s\n", error.c_str());
      std::exit(1);
    }
    f.perRow.push_back(Ms(Clock::now() - t0));
  }
  f.totalMs = Ms(Clock::now() - start);
  std::sort(f.perRow.begin(), f.perRow.end());
  return f;
}

void PrintAdd(const char* what, const AddFigures& f) {
  auto at = [&](double q) { return f.perRow[std::min(f.perRow.size() - 1, std::size_t(q * double(f.perRow.size())))]; };
  double mean = f.totalMs / double(f.perRow.size());
  std::printf("%-34s %8.0f rows/s   per row: mean %.2f ms, median %.2f ms, 99%% %.2f ms, max %.2f ms\n", what,
              double(f.perRow.size()) * 1000.0 / f.totalMs, mean, at(0.5), at(0.99), f.perRow.back());
}

std::unique_ptr<RecordStore> Open(const std::string& db, const std::string& url) {
  RecordStore::Options o;
  o.databasePath = db;
  o.serverUrl = url;
  o.retryInterval = std::chrono::milliseconds(1000);
  o.connectTimeoutSeconds = 2;
  std::string error;
  auto rec = RecordStore::Open(o, &error);
  if (!rec) {
    std::fprintf(stderr, "RecordsBench: %s\n", error.c_str());
    std::exit(1);
  }
  return rec;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
  zvtest::ScratchDir dir;
  std::printf("%d rows, one transaction each (SQLite: WAL, synchronous=FULL)\n", rows);

  {
    auto rec = Open(dir / "local.sqlite", "");
    PrintAdd("SQLite, this station only", WriteRows(*rec, rows));
  }
  {
    // No server behind the URL: rows are kept pending; nothing should wait.
    auto rec = Open(dir / "absent.sqlite", "postgresql://nobody@%2Fnonexistent%2Fsocket/zv");
    PrintAdd("SQLite, server unreachable", WriteRows(*rec, rows));
  }

  const char* url = std::getenv("ZV_TEST_PG_URL");
  if (!url || !*url) {
    std::printf("PostgreSQL: skipped (run under scripts/with-postgres or set ZV_TEST_PG_URL)\n");
    return 0;
  }
  std::string error;
  if (auto pg = PgStore::Connect(url, 5, &error); !pg || !pg->EnsureSchema(&error)) {
    std::fprintf(stderr, "RecordsBench: %s\n", error.c_str());
    return 1;
  }
  auto rec = Open(dir / "line.sqlite", url);
  auto start = Clock::now();
  AddFigures f = WriteRows(*rec, rows);
  PrintAdd("SQLite, server delivering beside", f);
  if (!rec->WaitDelivered(std::chrono::minutes(10))) {
    std::fprintf(stderr, "RecordsBench: rows not delivered\n");
    return 1;
  }
  double all = Ms(Clock::now() - start);
  std::printf("%-34s %8.0f rows/s   (first Add to last row on the server: %.0f ms)\n", "PostgreSQL, delivered",
              double(rows) * 1000.0 / all, all);

  // The server alone: batches as the delivery thread sends them.
  auto pg = PgStore::Connect(url, 5, &error);
  std::vector<RowData> batch;
  start = Clock::now();
  for (int n = 0; n < rows; ++n) {
    batch.push_back(zvtest::FullRow(Operation::Picture, Outcome::Success, n));
    if (batch.size() == 200 || n == rows - 1) {
      if (!pg->Insert(batch, &error)) {
        std::fprintf(stderr, "RecordsBench: %s\n", error.c_str());
        return 1;
      }
      batch.clear();
    }
  }
  all = Ms(Clock::now() - start);
  std::printf("%-34s %8.0f rows/s\n", "PostgreSQL, 200-row transactions", double(rows) * 1000.0 / all);
  return 0;
}
