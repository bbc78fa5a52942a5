// Writes the line report's record of known units (support/ReportFixture.h)
// into a new SQLite record, for the test that renders its page in a browser.
//   report_fixture_writer DB
#include <cstdio>
#include <string>

#include "records/SqliteStore.h"
#include "support/ReportFixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: report_fixture_writer DB\n");
    return 2;
  }
  std::string error;
  auto store = zv::records::SqliteStore::Open(argv[1], &error);
  if (!store) {
    std::fprintf(stderr, "report_fixture_writer: %s\n", error.c_str());
    return 1;
  }
  for (const auto& row : zvtest::ReportFixtureRows()) {
    if (!store->Add(row, false, &error)) {
      std::fprintf(stderr, "report_fixture_writer: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
