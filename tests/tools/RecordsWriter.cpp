// A second process for the record tests: writes COUNT rows into the SQLite
// record at DB through a RecordStore, printing each id once its row has been
// committed, so a test can race two of them or kill one mid-way.
//   records_writer DB COUNT TAG
#include <cstdio>
#include <cstdlib>
#include <string>

#include "records/RecordStore.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: records_writer DB COUNT TAG\n");
    return 2;
  }
  zv::records::RecordStore::Options options;
  options.databasePath = argv[1];
  std::string error;
  auto store = zv::records::RecordStore::Open(options, &error);
  if (!store) {
    std::fprintf(stderr, "records_writer: %s\n", error.c_str());
    return 1;
  }
  long count = std::atol(argv[2]);
  for (long i = 0; i < count; ++i) {
    zv::records::RowData r;
    r.id = zv::records::NewRecordId();
    r.startedMs = r.endedMs = zv::records::NowUtcMs();
    r.station = argv[3];
    r.port = "/dev/ttyUSB0";
    r.operation = zv::records::Operation::Firmware;
    r.serial = std::string(argv[3]) + "-" + std::to_string(i);
    r.log = {"固件下载完成"};
    if (!store->Add(r, &error)) {
      std::fprintf(stderr, "records_writer: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", r.id.c_str());
    std::fflush(stdout);
  }
  return 0;
}
